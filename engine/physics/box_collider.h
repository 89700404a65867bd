#pragma once

#include "engine/physics/collider.h"

namespace engine {

class BoxCollider : public Collider {
public:
    using SealedType = BoxCollider;  // no subtypes: found without a cast
    Vector3 size{1.0f};  // [Units: m] [Limit: >= 0] edge lengths in the object's local frame

    ColliderShape shapeType() const override { return ColliderShape::Box; }
    static void Describe(TypeInfo<BoxCollider>& t);
};

}  // namespace engine
