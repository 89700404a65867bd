/*
 * Runs the fixed physics step and answers ray, sphere sweep and overlap queries on the same world.
 * The public queries call SyncStructure, run a callback that filters by layer, and turn the
 * collider records it gathers into results. For rays, RaySegment fixes the segment's length and
 * FillHit scales hit fractions by that same length. CastRay and CastRayNear do not call
 * SyncStructure, so they see the world as it stands.
 */
#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/core/runtime.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/ray_walk.h"
#include "engine/physics/sphere_collider.h"

namespace engine {

using physics_internal::ColliderRecord;
using physics_internal::FromBt;
using physics_internal::RayCallback;
using physics_internal::ToBt;

namespace {

// Rays longer than this are cut to it, so that an "infinite" ray stays a finite segment.
constexpr float kLongestRay = 1.0e5f;

// Turns a ray into a finite segment, or returns false for one that cannot be cast. The magnitude
// of direction does not matter: (0, 0, 2) with maxDistance 10 ends 10 units along z.
bool RaySegment(const Vector3& origin, const Vector3& direction, float maxDistance, btVector3& from,
                btVector3& to, float& length) {
    const float magnitude = glm::length(direction);
    // The negated comparisons make NaN fail too. An infinite maxDistance passes and is cut to
    // kLongestRay below.
    if (!(magnitude > 1e-12f) || !std::isfinite(magnitude) || !(maxDistance > 0.0f)) return false;
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
        return false;
    length = std::min(maxDistance, kLongestRay);
    from = ToBt(origin);
    to = ToBt(origin + direction / magnitude * length);
    return true;
}

// The length must be the one RaySegment gave for this from and to: a fraction of 0.25 on a length
// of 10 is a distance of 2.5.
void FillHit(RaycastHit& hit, const RayCallback::Found& found, const btVector3& from,
             const btVector3& to, float length) {
    Collider& collider = *found.collider->collider;
    hit.point = FromBt(from.lerp(to, found.fraction));
    hit.normal = FromBt(found.normal);
    hit.distance = found.fraction * length;
    hit.collider = Ref<Collider>(collider);
    hit.gameObject = Ref<GameObject>(collider.gameObject());
    hit.rigidbody = Ref<Rigidbody>(collider.attachedRigidbody());
}

// Gathers each accepted hit of a sphere sweep, not just the nearest. Layers are filtered twice:
// needsCollision drops whole objects, and addSingleResult drops single colliders of a body that
// spans several layers.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    const physics_internal::World& world;
    int layerMask;
    struct Found {
        ColliderRecord* collider;
        btScalar fraction;
        btVector3 normal;
        btVector3 point;
    };
    std::vector<Found> found;

    SweepCallback(const physics_internal::World& w, int mask) : world(w), layerMask(mask) {}

    // An object whose layer (or whose body's one layer) the mask leaves out is not swept at
    // all: a sweep that starts inside a body it ignores would otherwise pay for the
    // penetration test.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ConvexResultCallback::needsCollision(proxy)) return false;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // User index 2 holds the object's one layer, or kLayersDiffer when there is no single one.
        // Such an object must be let through, since only addSingleResult learns which of its
        // colliders was met.
        if (!object || object->getUserIndex2() == physics_internal::kLayersDiffer) return true;
        return (layerMask & LayerBit(object->getUserIndex2())) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result,
                             bool normalInWorldSpace) override {
        const int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRecord* record = world.ColliderOf(result.m_hitCollisionObject, child);
        if (!record || !(layerMask & LayerBit(record->layer))) return m_closestHitFraction;
        btVector3 normal = normalInWorldSpace
                               ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                     result.m_hitNormalLocal;
        if (normal.length2() > 0) normal.normalize();
        found.push_back({record, result.m_hitFraction, normal, result.m_hitPointLocal});
        // The closest fraction is not lowered here, so farther objects are still tested; returning
        // this hit's fraction would cut them off.
        return m_closestHitFraction;  // keep every hit
    }
};

// Collects the colliders that touch a probe sphere. One collider can be added once per contact
// point, so OverlapSphere has to remove the repeats.
struct SphereCollector : btCollisionWorld::ContactResultCallback {
    const physics_internal::World& world;
    const btCollisionObject& probe;
    int layerMask;
    std::vector<ColliderRecord*> found;
    SphereCollector(const physics_internal::World& w, const btCollisionObject& p, int mask)
        : world(w), probe(p), layerMask(mask) {}
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int,
                             int indexA, const btCollisionObjectWrapper* b, int,
                             int indexB) override {
        if (point.getDistance() > 0.0f) return 0;
        // The probe may arrive as either object, so the other side and its child index are picked
        // together.
        const bool probeIsA = a->getCollisionObject() == &probe;
        ColliderRecord* record =
            world.ColliderOf(probeIsA ? b->getCollisionObject() : a->getCollisionObject(),
                             probeIsA ? indexB : indexA);
        if (record && (layerMask & LayerBit(record->collider->gameObject().layer)))
            found.push_back(record);
        return 0;
    }
};

// Appends a unit cube under toWorld as 8 shared vertices and 12 triangles. The indices start at
// base, past what the list already holds, so several shapes can share the same lists.
void AddBox(std::vector<Vector3>& vertices, std::vector<uint32_t>& indices,
            const glm::mat4& toWorld) {
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i pick the sign on x, y and z: i = 5 is binary 101, giving (0.5,
        // -0.5, 0.5). kFaces relies on this numbering.
        const Vector4 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f,
                             1.0f);
        vertices.push_back(Vector3(toWorld * corner));
    }
    static constexpr uint32_t kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6},
                                               {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7},
                                               {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& face : kFaces) {
        for (uint32_t corner : face) indices.push_back(base + corner);
    }
}

}  // namespace

Physics::Physics(Runtime& runtime) : world_(std::make_unique<physics_internal::World>(runtime)) {}

Physics::~Physics() = default;

// The order matters: poses go in before Step and are written back after it, attached triggers are
// placed next, and only then are overlaps and contacts searched. Dispatch comes last, when both
// lists are filled.
void Physics::OnFixedStep() {
    physics_internal::World& w = *world_;
    w.SyncPoses();
    w.Step(w.runtime.time.fixedDeltaTime);
    w.WriteBack();
    w.PlaceAttachedTriggers();
    w.FindOverlaps(w.foundOverlaps);
    w.FindContacts(w.foundContacts);
    w.Dispatch(w.foundOverlaps, w.foundContacts);
}

Vector3 Physics::gravity() const {
    return world_->gravity;
}

// Gravity is held twice, in World for gravity() to read and in the Bullet world for the
// simulation, so both must be set together.
void Physics::SetGravity(const Vector3& g) {
    world_->gravity = g;
    world_->dynamics.setGravity(ToBt(g));
}

namespace physics_internal {

bool CastRay(World& world, const btVector3& from, const btVector3& to, int layerMask,
             const btCollisionObject* ignored, RayMeeting& meeting) {
    return CastRayNear(world, from, to, layerMask, ignored, nullptr, 0, meeting);
}

// Reports the closest hit on the segment. A null near selects the plain walk and leaves margin
// unused. The meeting is written only when the result is true, and a segment of almost no length
// hits nothing.
bool CastRayNear(World& world, const btVector3& from, const btVector3& to, int layerMask,
                 const btCollisionObject* ignored, RestingNear* near, btScalar margin,
                 RayMeeting& meeting) {
    if (!(from - to).fuzzyZero()) {
        RayCallback callback(world, layerMask, false);
        callback.ignored = ignored;
        if (near)
            WalkRayNear(world, callback, from, to, *near, margin);
        else
            WalkRay(world, callback, from, to);
        if (callback.closest.collider) {
            meeting = {callback.closest.collider, callback.closest.fraction,
                       callback.closest.normal};
            return true;
        }
    }
    return false;
}

}  // namespace physics_internal

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance, int layerMask) {
    // Cleared before anything can fail, so a miss does not leave an earlier hit in the caller's
    // object.
    hit.Clear();
    btVector3 from, to;
    float length = 0.0f;
    if (!RaySegment(origin, direction, maxDistance, from, to, length)) return false;
    world_->SyncStructure();
    RayCallback callback(*world_, layerMask, false);
    physics_internal::WalkRay(*world_, callback, from, to);
    if (!callback.closest.collider) return false;
    FillHit(hit, callback.closest, from, to, length);
    return true;
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                      int layerMask) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction,
                                            float maxDistance, int layerMask) {
    std::vector<RaycastHit> hits;
    btVector3 from, to;
    float length = 0.0f;
    if (!RaySegment(origin, direction, maxDistance, from, to, length)) return hits;
    world_->SyncStructure();
    RayCallback callback(*world_, layerMask, true);
    physics_internal::WalkRay(*world_, callback, from, to);
    // Nearest first; equal fractions are ordered by collider id, so ties do not depend on the
    // order of the walk.
    std::stable_sort(callback.found.begin(), callback.found.end(),
                     [](const auto& a, const auto& b) {
                         if (a.fraction != b.fraction) return a.fraction < b.fraction;
                         return a.collider->id < b.collider->id;
                     });
    for (const auto& found : callback.found) {
        FillHit(hits.emplace_back(), found, from, to, length);
    }
    return hits;
}

// Sweeps only the dynamics world, whereas OverlapSphere also tests the triggers world. The
// fraction measures the travel of the sphere's centre, so a hit's distance is how far the centre
// moved, not how far away the hit point is.
std::vector<RaycastHit> Physics::SphereCastAll(const Vector3& origin, float radius,
                                               const Vector3& direction, float maxDistance,
                                               int layerMask) {
    std::vector<RaycastHit> hits;
    btVector3 from, to;
    float length = 0.0f;
    if (!RaySegment(origin, direction, maxDistance, from, to, length)) return hits;
    world_->SyncStructure();
    // Zero or negative input still sweeps a tiny sphere of radius 0.001.
    btSphereShape sphere(std::max(1e-3f, radius));
    SweepCallback callback(*world_, layerMask);
    world_->dynamics.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                     btTransform(btQuaternion::getIdentity(), to), callback);
    std::stable_sort(callback.found.begin(), callback.found.end(),
                     [](const auto& a, const auto& b) {
                         if (a.fraction != b.fraction) return a.fraction < b.fraction;
                         return a.collider->id < b.collider->id;
                     });
    for (const auto& found : callback.found) {
        RaycastHit& hit = hits.emplace_back();
        Collider& collider = *found.collider->collider;
        hit.point = FromBt(found.point);
        hit.normal = FromBt(found.normal);
        hit.distance = found.fraction * length;
        hit.collider = Ref<Collider>(collider);
        hit.gameObject = Ref<GameObject>(collider.gameObject());
        hit.rigidbody = Ref<Rigidbody>(collider.attachedRigidbody());
    }
    return hits;
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, int layerMask) {
    world_->SyncStructure();
    btSphereShape sphere(std::max(0.0f, radius));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    SphereCollector collector(*world_, probe, layerMask);
    world_->dynamics.contactTest(&probe, collector);
    world_->triggers.contactTest(&probe, collector);
    // std::unique only drops neighbours, so sorting by id is what brings repeats together; it also
    // gives the result a fixed order.
    std::sort(collector.found.begin(), collector.found.end(),
              [](const ColliderRecord* a, const ColliderRecord* b) { return a->id < b->id; });
    collector.found.erase(std::unique(collector.found.begin(), collector.found.end()),
                          collector.found.end());
    std::vector<Collider*> colliders;
    for (ColliderRecord* record : collector.found) colliders.push_back(record->collider);
    return colliders;
}

// The pose updates of OnFixedStep without a simulation step.
void Physics::SyncTransforms() {
    world_->SyncPoses();
    world_->PlaceAttachedTriggers();
}

// Appends world-space triangles for non-trigger colliders that have no body. Boxes, spheres and
// capsules all become boxes; only meshes keep their shape.
void Physics::CollectStaticGeometry(std::vector<Vector3>& vertices,
                                    std::vector<uint32_t>& indices) {
    world_->SyncStructure();
    for (const auto& record : world_->colliders) {
        Collider& collider = *record->collider;
        if (record->body || collider.isTrigger || !physics_internal::Participates(collider))
            continue;
        const Transform& t = collider.transform();
        const glm::mat4 toWorld = t.localToWorldMatrix();
        // Matrices apply right to left: a shape is scaled to its size, moved by center, then taken
        // to the world.
        const glm::mat4 atCenter = glm::translate(toWorld, collider.center);
        switch (collider.shapeType()) {
            case ColliderShape::Box:
                AddBox(vertices, indices,
                       glm::scale(atCenter, static_cast<BoxCollider&>(collider).size));
                break;
            case ColliderShape::Sphere:
                AddBox(vertices, indices,
                       glm::scale(atCenter,
                                  Vector3(2.0f * static_cast<SphereCollider&>(collider).radius)));
                break;
            case ColliderShape::Capsule: {
                const auto& capsule = static_cast<CapsuleCollider&>(collider);
                // With radius 0.5, height 2 and direction 1 the box is 1 x 2 x 1. A height below
                // the diameter is raised to it, and an out-of-range direction is clamped to a
                // valid axis.
                Vector3 size(2.0f * capsule.radius);
                size[std::clamp(capsule.direction, 0, 2)] =
                    std::max(capsule.height, 2.0f * capsule.radius);
                AddBox(vertices, indices, glm::scale(atCenter, size));
                break;
            }
            case ColliderShape::Mesh: {
                auto& mesh = static_cast<MeshCollider&>(collider);
                std::vector<Vector3> meshVertices = mesh.vertices;
                std::vector<int> triangles = mesh.triangles;
                if (!mesh.shape.empty() &&
                    !MeshCollider::BuiltInMesh(mesh.shape, meshVertices, triangles))
                    break;
                // This break leaves the switch, so an unusable mesh adds nothing. The check has to
                // come before the appends, or bad indices would reach the output.
                if (!MeshCollider::CheckMesh(meshVertices, triangles).empty()) break;
                const uint32_t base = static_cast<uint32_t>(vertices.size());
                for (const Vector3& v : meshVertices)
                    vertices.push_back(Vector3(atCenter * Vector4(v, 1.0f)));
                for (int index : triangles) indices.push_back(base + static_cast<uint32_t>(index));
                break;
            }
        }
    }
}

size_t Physics::bodyCount() const {
    // Empty slots stay in the list, so they are subtracted: 10 slots with 3 empty count as 7.
    return world_->bodies.size() - world_->emptyBodySlots;
}
size_t Physics::colliderCount() const {
    return world_->colliders.size() - world_->emptyColliderSlots;
}

}  // namespace engine
