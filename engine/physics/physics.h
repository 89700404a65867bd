#pragma once
// Physics: the rigid-body world of a Runtime (runtime.Get<Physics>()). Every fixed step,
// after every FixedUpdate, it moves kinematic bodies to their transforms, places bodies
// whose transforms were set by code, steps the world by fixedDeltaTime, writes dynamic
// bodies' poses back to their transforms, and then raises trigger and contact events.
// The same inputs give the same results, bit for bit.
//
// Queries see colliders where they were at the last physics step; colliders added since are
// seen at once. SyncTransforms() makes queries see transforms set since the step as well.

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/service.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/raycast_hit.h"

namespace engine {

class Runtime;
class Collider;
class Rigidbody;
namespace physics_internal {
struct World;
}

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

class Physics : public Service {
public:
    explicit Physics(Runtime& runtime);
    ~Physics() override;
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    void OnFixedStep() override;

    Vector3 gravity() const;  // [Units: m/s^2] default (0, -9.81, 0)
    void SetGravity(const Vector3& gravity);

    // The nearest solid collider on a layer in `layerMask` that the ray meets within
    // `maxDistance`. Triggers are skipped, and so is any collider the ray starts inside.
    // `hit` is emptied first. `direction` need not be normalised; a zero direction hits
    // nothing.
    bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                 float maxDistance = kInfinity, int layerMask = kDefaultRaycastLayers);
    bool Raycast(const Vector3& origin, const Vector3& direction, float maxDistance = kInfinity,
                 int layerMask = kDefaultRaycastLayers);
    // Every solid collider the ray meets, nearest first.
    std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                       float maxDistance = kInfinity,
                                       int layerMask = kDefaultRaycastLayers);
    // Every solid collider a sphere of `radius` meets when swept from `origin` along
    // `direction` for `maxDistance`, nearest first. A hit's distance is how far the sphere's
    // centre moved before touching, its point the contact. Colliders the sphere starts in may
    // be reported at distance 0 or not at all.
    std::vector<RaycastHit> SphereCastAll(const Vector3& origin, float radius,
                                          const Vector3& direction, float maxDistance = kInfinity,
                                          int layerMask = kDefaultRaycastLayers);
    // Solid colliders and triggers whose shapes overlap a sphere, in the order they were added.
    std::vector<Collider*> OverlapSphere(const Vector3& center, float radius,
                                         int layerMask = kAllLayers);

    // Brings every collider and body up to date with its transform now.
    void SyncTransforms();

    // World-space triangles of the static solid colliders of active objects (boxes, meshes,
    // and spheres and capsules as their bounding boxes): what a navmesh is baked from.
    void CollectStaticGeometry(std::vector<Vector3>& vertices, std::vector<uint32_t>& indices);

    // Counts, for tests and reports.
    size_t bodyCount() const;
    size_t colliderCount() const;

    physics_internal::World& world() { return *world_; }

private:
    std::unique_ptr<physics_internal::World> world_;
};

}  // namespace engine
