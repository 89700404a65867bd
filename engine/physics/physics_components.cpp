/*
 * Lists the component types for rigid bodies and the four collider shapes, built afresh at each
 * call.
 */
#include "engine/physics/physics_components.h"

#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"

namespace engine {

// The vector points at what TypeOf returns by reference; the caller must not delete the entries.
std::vector<const ComponentType*> PhysicsComponentTypes() {
    return {
        &TypeOf<Rigidbody>(),       &TypeOf<BoxCollider>(),  &TypeOf<SphereCollider>(),
        &TypeOf<CapsuleCollider>(), &TypeOf<MeshCollider>(),
    };
}

}  // namespace engine
