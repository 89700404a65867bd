/*
 * Gathers the active scene's static colliders into one triangle geometry for the navmesh: first
 * what the physics service collects, then the static boxes again as solids.
 */
#include "engine/core/runtime.h"
#include "engine/navigation/navigation_impl.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics.h"

namespace engine {

NavGeometry DefaultSceneGeometry(Runtime& runtime) {
    NavGeometry geometry;
    runtime.Get<Physics>().CollectStaticGeometry(geometry.vertices, geometry.indices);
    // Static boxes are solid: the ground inside a building is not walkable.
    for (const auto& object : runtime.objects()) {
        if (!object->activeInHierarchy()) continue;
        for (BoxCollider* box : object->GetComponents<BoxCollider>()) {
            // Triggers block nobody, and a box attached to a rigidbody can move, so neither may
            // shape a mesh baked once.
            if (!box->isActiveAndEnabled() || box->isTrigger || box->attachedRigidbody()) continue;
            geometry.AddBoxSolid(object->transform().localToWorldMatrix(), box->center, box->size);
        }
    }
    return geometry;
}

}  // namespace engine
