#pragma once

#include "engine/physics/collider.h"

namespace engine {

// A capsule along one local axis. `height` is the whole length, caps included; a height below
// twice the radius gives a sphere. The radius scales with the larger of the two other axes'
// scale factors, the height with its own axis's.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;  // [Units: m] [Limit: >= 0]
    float height = 2.0f;  // [Units: m] [Limit: >= 0]
    int direction = 1;    // [Limit: 0 = x, 1 = y, 2 = z]

    ColliderShape shapeType() const override { return ColliderShape::Capsule; }
    static void Describe(TypeInfo<CapsuleCollider>& t);
};

}  // namespace engine
