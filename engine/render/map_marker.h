#pragma once
// MapMarker: marks its object on every map view (a Camera with showsMapMarkers): a dot, or
// an arrow pointing the object's way (the player, the car being driven). The marks are drawn
// flat over the view, at the object's place in it, the same size whatever the object's
// height; a marker kept in view sits on the view's edge, toward its object, while the object
// is off the map (the way to a mission).
//
// Data only; MapMarkerPainter draws them onto a UiCanvas (the window's UI pass).

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/ui_canvas.h"

namespace engine {

class Runtime;

class MapMarker : public Behaviour {
public:
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float size = 10.0f;       // [Units: px at 720 lines] dot radius, or arrow length / 2
    bool arrow = false;       // pointing along the object's forward, seen from above
    bool keepInView = false;  // on the map's edge while off the map
    std::string onlyWithTag;  // drawn only while its object bears this tag; empty: always
    int order = 0;            // drawing order: higher over lower

    static void Describe(TypeInfo<MapMarker>& t);
};

// Draws every active MapMarker over every map view of the runtime.
std::function<void(UiCanvas&)> MapMarkerPainter(Runtime& runtime);

}  // namespace engine
