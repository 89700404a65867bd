#pragma once
// Collider: the shape of an object for contacts, triggers and ray casts. A collider belongs
// to the nearest enabled Rigidbody on its own object or above it (several colliders under
// one body form one compound body); with none it is static. The object's world scale
// applies to the shape. Shapes and fields may change at any time; the change takes effect
// at the next physics step (or the next query).
//
// Events (OnTriggerEnter/Stay/Exit, OnCollisionEnter) go to the components of the
// collider's object and of its body's object; see docs/architecture.md, "Physics".

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_info.h"
#include "engine/physics/collision.h"

namespace engine {

class Rigidbody;
class Physics;
namespace physics_internal {
struct ColliderRecord;
struct World;
}  // namespace physics_internal

enum class ColliderShape { Box, Sphere, Capsule, Mesh };

class Collider : public Component {
public:
    ~Collider() override;

    // Described fields.
    bool isTrigger = false;  // a volume that reports overlaps and stops nothing
    Vector3 center{0.0f};    // [Units: m] shape centre in the object's local frame (scaled)
    // Layers (a mask of `1 << layer`) whose colliders this one never overlaps as a trigger or
    // with a trigger: the pair is not tested and raises no events. A body is left out when all
    // of its solid colliders are on excluded layers. Rays and contacts between solid
    // colliders are not affected.
    int excludeLayers = 0;

    virtual ColliderShape shapeType() const = 0;
    // The body this collider moves with; null for a static collider (or one not enabled).
    Rigidbody* attachedRigidbody() const;
    // The world-space axis-aligned bounds as last synchronised; zero when not in a world.
    void GetBounds(Vector3& min, Vector3& max) const;

    void OnEnable();
    void OnDisable();
    void OnDestroy();

    static void Describe(TypeInfo<Collider>& t);

private:
    friend struct physics_internal::World;
    physics_internal::ColliderRecord* record_ = nullptr;
};

}  // namespace engine
