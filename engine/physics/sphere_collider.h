#pragma once

#include "engine/physics/collider.h"

namespace engine {

// The radius scales with the largest of the object's three world scale factors.
class SphereCollider : public Collider {
public:
    float radius = 0.5f;  // [Units: m] [Limit: >= 0]

    ColliderShape shapeType() const override { return ColliderShape::Sphere; }
    static void Describe(TypeInfo<SphereCollider>& t);
};

}  // namespace engine
