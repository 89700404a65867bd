#pragma once
// LaserSight: draws the laser beam 1000 units straight ahead of its object, through the
// object's own line renderer. The line's first point and its point count are the scene's.

#include "engine/core/engine.h"

namespace engine {
class LineRenderer;
}

namespace game {

class LaserSight : public engine::Behaviour {
public:
    engine::Ref<engine::LineRenderer> lineRenderer;

    static constexpr float kBeamLength = 1000.0f;  // [Units: m] in the line's frame

    void Start();
    void Update();

    static void Describe(engine::TypeInfo<LaserSight>& t);
};

}  // namespace game
