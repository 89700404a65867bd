#pragma once
// ShowThenFade: an objective that is read and then gets out of the way. Whenever the watched
// text changes (a new objective), or the object comes up, the canvas group on this object
// goes to full alpha for `holdSeconds`, then fades to `fadedAlpha` over `fadeSeconds`. It
// runs on the wall clock of the frames (unscaled), so a paused game does not keep it up.

#include <string>

#include "engine/core/engine.h"

namespace engine {
class CanvasGroup;
class Text;
}  // namespace engine

namespace game {

class ShowThenFade : public engine::Behaviour {
public:
    engine::Ref<engine::Text> watched;
    float holdSeconds = 6.0f;  // [Units: s]
    float fadeSeconds = 1.5f;  // [Units: s]
    float fadedAlpha = 0.0f;   // [Limit: 0..1]

    void OnEnable();
    void LateUpdate();

    static void Describe(engine::TypeInfo<ShowThenFade>& t);

private:
    std::string lastText_;
    float shownFor_ = 0.0f;  // [Units: s] since the text last changed
};

}  // namespace game
