// Private to the physics sources: the ray walk's hit collector and its entry point.
#pragma once

#include <vector>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/physics/layer_mask.h"
#include "engine/physics/physics_world.h"

namespace engine::physics_internal {

struct RayCallback : btCollisionWorld::RayResultCallback {
    const physics_internal::World& world;
    int layerMask;
    bool collectAll;
    struct Found {
        ColliderRecord* collider;
        btScalar fraction;
        btVector3 normal;
    };
    std::vector<Found> found;  // every hit, when collecting all
    Found closest{};           // the nearest hit so far otherwise (no allocation per ray)

    const btCollisionObject* ignored = nullptr;  // an object the ray passes through

    RayCallback(const physics_internal::World& w, int mask, bool all)
        : world(w), layerMask(mask), collectAll(all) {
        m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return proxy->m_clientObject != ignored && RayResultCallback::needsCollision(proxy);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result,
                             bool normalInWorldSpace) override {
        const int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRecord* record = world.ColliderOf(result.m_collisionObject, child);
        if (!record || !(layerMask & LayerBit(record->layer))) return m_closestHitFraction;
        btVector3 normal = normalInWorldSpace
                               ? result.m_hitNormalLocal
                               : result.m_collisionObject->getWorldTransform().getBasis() *
                                     result.m_hitNormalLocal;
        if (normal.length2() > 0) normal.normalize();
        if (collectAll) {
            found.push_back({record, result.m_hitFraction, normal});
            return m_closestHitFraction;
        }
        m_collisionObject = result.m_collisionObject;
        m_closestHitFraction = result.m_hitFraction;
        closest = {record, result.m_hitFraction, normal};
        return result.m_hitFraction;
    }
};

// Casts the segment from `from` to `to` through the main world, reporting to `callback`.
void WalkRay(World& world, RayCallback& callback, const btVector3& from, const btVector3& to);

// As WalkRay, meeting the objects at rest from `near` (RestingNear); `margin` widens the box round
// a ray that leaves the kept one.
void WalkRayNear(World& world, RayCallback& callback, const btVector3& from, const btVector3& to,
                 RestingNear& near, btScalar margin);

}  // namespace engine::physics_internal
