#include "game/state/laser_sight.h"

#include "engine/render/line_renderer.h"

namespace game {

void LaserSight::Describe(engine::TypeInfo<LaserSight>& t) {
    // lineRenderer is not a scene field: Start always takes the object's own line.
    t.Name("LaserSight");
}

void LaserSight::Start() {
    lineRenderer = GetComponent<engine::LineRenderer>();
    if (!lineRenderer) {
        log().WarningOnce("LaserSight.lineRenderer." + gameObject().name,
                          "LaserSight on '" + gameObject().name +
                              "': no LineRenderer on the object; no beam is drawn");
    } else if (lineRenderer->positionCount() < 2) {
        log().WarningOnce(
            "LaserSight.points." + gameObject().name,
            "LaserSight on '" + gameObject().name +
                "': the LineRenderer has fewer than 2 points; the beam's end has nowhere to go");
    }
}

void LaserSight::Update() {
    // A line with fewer than two points keeps its count, as the scene gave it.
    if (lineRenderer && lineRenderer->points.size() >= 2)
        lineRenderer->points[1] = {0.0f, 0.0f, kBeamLength};
}

}  // namespace game
