#pragma once
// ScreenMarker: shows the player where an object is. While the object is in the view a
// marker floats over it (`height` metres above its origin); while it is off the view, or
// behind the camera, an arrow sits at the screen's edge on the side it lies, its label
// pointing the way ("VAN >"). Both are hidden while the object is missing or inactive, and
// while this component's object is (put it under the panel it belongs to). The view is the
// camera the player sees (the topmost full-screen camera), placed for the frame: the marker
// moves in the late step.

#include <string>

#include "engine/core/engine.h"

namespace engine {
class Text;
}

namespace game {

class ScreenMarker : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> target;
    float height = 3.0f;                        // [Units: m] over the target's origin
    engine::Ref<engine::GameObject> marker;     // a widget, placed over the target
    engine::Ref<engine::GameObject> edgeArrow;  // a widget, placed at the screen's edge
    engine::Ref<engine::Text> edgeLabel;        // on the arrow: `label` and the way to turn
    std::string label = "VAN";
    float edgeMargin = 70.0f;  // [Units: reference px] from the edge to the arrow's centre

    enum class Shown { None, Marker, EdgeArrow };

    void LateUpdate();
    void OnDisable();

    Shown shown() const { return shown_; }
    // [Units: screen px, from the bottom left] where the shown widget was put.
    engine::Vector2 screenPoint() const { return screenPoint_; }

    static void Describe(engine::TypeInfo<ScreenMarker>& t);

private:
    void Show(Shown what);

    Shown shown_ = Shown::None;
    int shownCode_ = 0;
    engine::Vector2 screenPoint_{0.0f};
};

}  // namespace game
