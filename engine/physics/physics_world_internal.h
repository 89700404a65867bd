// Private to the physics world's sources: the helpers and the trigger-test pieces that more
// than one of them uses.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>

#include "engine/physics/layer_mask.h"
#include "engine/physics/physics_world.h"

namespace engine::physics_internal {

inline constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
inline constexpr int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
inline constexpr int kKinematicGroup = btBroadphaseProxy::KinematicFilter;
inline constexpr int kAllGroups = btBroadphaseProxy::AllFilter;
// Contacts closer than this count as touching, so that resting contacts do not flicker.
inline constexpr btScalar kTouchingDistance = 0.005f;
// A compound body keeps a tree of its children's bounds only above this many children: a
// humanoid's sixteen are quicker to check one by one than to re-file in a tree every time
// the animation moves them.
inline constexpr size_t kCompoundTreeChildren = 32;

btTransform MakeTransform(const Vector3& position, const Quaternion& rotation);

// The frame a collider's shape is built in: its object's pose moved by the scaled centre.
btTransform ShapeFrame(const Collider& collider);

// The frame of a body in the physics world: the object's pose moved to the centre of mass.
btTransform BodyFrameFromTransform(const Rigidbody& rigidbody);

ShapeKey KeyOf(const Collider& collider, bool onBody);

// Whether `key` still describes the collider: the fields compared in place, so that a
// collider that did not change builds no key (nor copies its mesh name).
bool KeyHolds(const ShapeKey& key, const Collider& collider, ColliderShape shapeType, bool onBody,
              const Vector3& scale);

struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    const World& world;
    const ColliderRecord& self;
    std::vector<ColliderRecord*>& found;
    // Compound bodies met in the broadphase, whose children are tested afterwards (see
    // TestCompoundChildren); null to leave them to Bullet's compound test.
    std::vector<BodyRecord*>* compounds = nullptr;
    OverlapCollector(const World& w, const ColliderRecord& s, std::vector<ColliderRecord*>& f)
        : world(w), self(s), found(f) {}

    // Whether the two colliders' layers leave the pair untested (either excludes the other).
    static bool Excluded(int xLayer, int xExclude, int yLayer, int yExclude) {
        return (xExclude & LayerBit(yLayer)) != 0 || (yExclude & LayerBit(xLayer)) != 0;
    }
    // With the layers as the poses' sync of this step took them.
    static bool Excluded(const ColliderRecord& x, const ColliderRecord& y) {
        return Excluded(x.layer, x.excludeLayers, y.layer, y.excludeLayers);
    }

    // Before the exact test: a candidate this trigger's layers leave out costs nothing more.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ContactResultCallback::needsCollision(proxy)) return false;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!object) return true;
        // The layers are read from the Bullet object itself (see World::SyncPoses), so that a
        // candidate left out costs no visit to its records.
        if (object->getUserIndex() == kColliderObject) {
            // A trigger of the same body (a car's entry and pickup zones) never pairs: leave it
            // out before the pair test rather than after.
            if (self.body &&
                static_cast<const ColliderRecord*>(object->getUserPointer())->body == self.body)
                return false;
            return !Excluded(self.layer, self.excludeLayers, object->getUserIndex2(),
                             object->getUserIndex3());
        }
        if (object->getUserIndex() == kBodyObject) {
            bool wanted = false;
            auto* body = static_cast<BodyRecord*>(object->getUserPointer());
            if (object->getUserIndex2() != kLayersDiffer) {
                wanted = !Excluded(self.layer, self.excludeLayers, object->getUserIndex2(),
                                   object->getUserIndex3());
            } else if (body->solids.empty()) {
                wanted = true;
            } else {
                for (const ColliderRecord* solid : body->solids) {
                    if (!Excluded(self, *solid)) {
                        wanted = true;
                        break;
                    }
                }
            }
            if (wanted && compounds && body->compound) {
                compounds->push_back(body);
                return false;
            }
            return wanted;
        }
        return true;
    }

    // Whether a collider the trigger touches makes a pair with it.
    bool Pairs(const ColliderRecord& other) const {
        if (&other == &self) return false;
        if (self.body && other.body == self.body) return false;  // one body does not touch itself
        if (Excluded(self, other)) return false;
        return self.body || other.body;  // static with static: no events
    }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int,
                             int indexA, const btCollisionObjectWrapper* b, int,
                             int indexB) override {
        if (point.getDistance() > 0.0f) return 0;
        const bool selfIsA = a->getCollisionObject() == self.object.get();
        ColliderRecord* other = world.ColliderOf(
            selfIsA ? b->getCollisionObject() : a->getCollisionObject(), selfIsA ? indexB : indexA);
        if (!other || !Pairs(*other)) return 0;
        found.push_back(other);
        return 0;
    }
};

// Reports whether a pair test found the two shapes touching.
struct TouchResult : btManifoldResult {
    bool touching = false;
    TouchResult(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b)
        : btManifoldResult(a, b) {}
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override {
        if (depth <= 0.0f) touching = true;
    }
};

// Whether a sphere touches a box, a sphere or a capsule, answered directly where Bullet's
// algorithm for the pair would run GJK and EPA: the same shapes as Bullet sees them (a core
// with its margin round it: a point, a box shrunk by its margin, a segment), touching when
// the cores are no farther apart than the two margins. Empty for other pairs.
std::optional<bool> SphereTouches(const btCollisionShape& a, const btTransform& poseA,
                                  const btCollisionShape& b, const btTransform& poseB);

// The children of a compound body that a trigger touches, found as Bullet's compound test
// finds them for a contact test (the same bounds tests, with or without the compound's tree of
// children, then the same pair test of the child against the trigger), without the lists that
// test makes and frees at every query.
void TestCompoundChildren(World& world, OverlapCollector& collector, BodyRecord& body);

}  // namespace engine::physics_internal
