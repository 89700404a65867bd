#include "engine/physics/physics_world.h"

#include <algorithm>
#include <optional>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <LinearMath/btAabbUtil2.h>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics_world_internal.h"

namespace engine::physics_internal {

// ---------------------------------------------------------------------------------------------
// Events.

namespace {

// The pair test Bullet's contact test makes for one candidate it keeps: the trigger, first,
// against the other object by Bullet's closest-point algorithm for the two shapes.
bool Touches(btCollisionDispatcher& dispatcher, const btDispatcherInfo& info,
             const btCollisionObject& trigger, const btCollisionObject& other) {
    if (const std::optional<bool> touches =
            SphereTouches(*trigger.getCollisionShape(), trigger.getWorldTransform(),
                          *other.getCollisionShape(), other.getWorldTransform())) {
        return *touches;
    }
    btCollisionObjectWrapper a(nullptr, trigger.getCollisionShape(), &trigger,
                               trigger.getWorldTransform(), -1, -1);
    btCollisionObjectWrapper b(nullptr, other.getCollisionShape(), &other,
                               other.getWorldTransform(), -1, -1);
    btCollisionAlgorithm* algorithm =
        dispatcher.findAlgorithm(&a, &b, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
    if (!algorithm) return false;
    TouchResult result(&a, &b);
    algorithm->processCollision(&a, &b, info, &result);
    algorithm->~btCollisionAlgorithm();
    dispatcher.freeCollisionAlgorithm(algorithm);
    return result.touching;
}

// One trigger's candidates in one world, as Bullet's contact test takes them (the filters of
// the collector, then the pair test), whether they come from a walk of a broadphase tree or
// from a list of objects whose bounds meet the trigger's.
struct CandidateTest : btDbvt::ICollide {
    World& world;
    OverlapCollector& collector;
    btCollisionDispatcher& dispatcher;
    const btDispatcherInfo& info;
    btVector3 boundsMin, boundsMax;  // the trigger's, as Bullet's contact test takes them

    CandidateTest(World& w, OverlapCollector& c, btCollisionWorld& inWorld,
                  btCollisionDispatcher& d)
        : world(w), collector(c), dispatcher(d), info(inWorld.getDispatchInfo()) {
        const btCollisionObject& trigger = *collector.self.object;
        trigger.getCollisionShape()->getAabb(trigger.getWorldTransform(), boundsMin, boundsMax);
    }
    btDbvtVolume Volume() const { return btDbvtVolume::FromMM(boundsMin, boundsMax); }

    void Test(btBroadphaseProxy& proxy) {
        const auto* object = static_cast<const btCollisionObject*>(proxy.m_clientObject);
        if (!object || object == collector.self.object.get()) return;
        if (!collector.needsCollision(&proxy)) return;
        if (!Touches(dispatcher, info, *collector.self.object, *object)) return;
        ColliderRecord* other = world.ColliderOf(object, -1);
        if (other && collector.Pairs(*other)) collector.found.push_back(other);
    }
    // A listed candidate: its broadphase bounds first (a tree walk tests the tree's).
    void TestListed(btBroadphaseProxy& proxy) {
        if (TestAabbAgainstAabb2(proxy.m_aabbMin, proxy.m_aabbMax, boundsMin, boundsMax))
            Test(proxy);
    }
    void Process(const btDbvtNode* leaf) override {
        Test(*static_cast<btBroadphaseProxy*>(leaf->data));
    }
};

}  // namespace

constexpr size_t kNearRoom = 256;

bool World::NearHolds(const ColliderRecord::StaticOverlaps& kept, int layer, int excludeLayers,
                      const btVector3& boundsMin, const btVector3& boundsMax) const {
    return kept.nearValid && kept.nearRestingChanges == broadphase.restingChanges &&
           kept.nearEpoch == staticEpoch && kept.nearLayer == layer &&
           kept.nearExcludeLayers == excludeLayers && kept.nearMin.x() <= boundsMin.x() &&
           kept.nearMin.y() <= boundsMin.y() && kept.nearMin.z() <= boundsMin.z() &&
           boundsMax.x() <= kept.nearMax.x() && boundsMax.y() <= kept.nearMax.y() &&
           boundsMax.z() <= kept.nearMax.z();
}

void World::ListNear(ColliderRecord& trigger, const btVector3& boundsMin,
                     const btVector3& boundsMax) {
    ColliderRecord::StaticOverlaps& kept = trigger.staticOverlaps;
    struct Collect : btDbvt::ICollide {
        const ColliderRecord& trigger;
        std::vector<btBroadphaseProxy*>& found;
        Collect(const ColliderRecord& t, std::vector<btBroadphaseProxy*>& f)
            : trigger(t), found(f) {}
        void Process(const btDbvtNode* leaf) override {
            auto* proxy = static_cast<btBroadphaseProxy*>(leaf->data);
            const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            // A static collider on a layer the trigger leaves out never pairs with it (its
            // layers changing raises the static epoch, which lists again).
            if (object && object->getUserIndex() == kColliderObject &&
                OverlapCollector::Excluded(trigger.layer, trigger.excludeLayers,
                                           object->getUserIndex2(), object->getUserIndex3()))
                return;
            found.push_back(proxy);
        }
    };
    const btVector3 widen(ColliderRecord::StaticOverlaps::kNearMargin,
                          ColliderRecord::StaticOverlaps::kNearMargin,
                          ColliderRecord::StaticOverlaps::kNearMargin);
    kept.nearValid = true;
    kept.nearRestingChanges = broadphase.restingChanges;
    kept.nearEpoch = staticEpoch;
    kept.nearLayer = trigger.layer;
    kept.nearExcludeLayers = trigger.excludeLayers;
    kept.nearMin = boundsMin - widen;
    kept.nearMax = boundsMax + widen;
    kept.near.clear();
    // Room taken with the first list, so that a trigger driven into a denser street does not
    // allocate in a later step (a 20 m sight sphere lists a few dozen).
    if (kept.near.capacity() < kNearRoom) kept.near.reserve(kNearRoom);
    Collect collect(trigger, kept.near);
    broadphase.m_sets[1].collideTVNoStackAlloc(broadphase.m_sets[1].m_root,
                                               btDbvtVolume::FromMM(kept.nearMin, kept.nearMax),
                                               treeStack, collect);
}

void World::FindOverlaps(std::vector<OverlapPair>& found) {
    found.clear();
    // The triggers by layer, for the triggers' tests of each other.
    for (TriggerGroup& group : triggerGroups) group.members.clear();
    triggerCount = 0;
    for (ColliderRecord* inTriggers : triggerRecords) {
        ColliderRecord& record = *inTriggers;
        if (!record.object || !record.object->getBroadphaseHandle()) continue;
        auto group = std::find_if(triggerGroups.begin(), triggerGroups.end(),
                                  [&](const TriggerGroup& g) { return g.layer == record.layer; });
        if (group == triggerGroups.end()) {
            triggerGroups.push_back({record.layer, {}});
            group = triggerGroups.end() - 1;
        }
        group->members.push_back(&record);
        ++triggerCount;
    }
    // The bodies in the broadphase's tree of objects at rest (the static colliders are the
    // rest of it), for the triggers that leave the static colliders out.
    restingBodies.clear();
    for (btDbvtProxy* proxy = broadphase.m_stageRoots[btDbvtBroadphase::STAGECOUNT]; proxy;
         proxy = proxy->links[1]) {
        if (!(proxy->m_collisionFilterGroup & kStaticGroup)) restingBodies.push_back(proxy);
    }
    std::vector<ColliderRecord*>& touching = touchingScratch;
    for (ColliderRecord* inTriggers : triggerRecords) {
        ColliderRecord& record = *inTriggers;
        if (!record.object) continue;
        touching.clear();
        OverlapCollector collector(*this, record, touching);
        // Every query asks as the dynamic group, which all bodies accept: a kinematic body's
        // mask leaves the static group out, so a static trigger asking as static would never
        // meet a kinematic body moved through it.
        collector.m_collisionFilterGroup = kDynamicGroup;
        // A static trigger can only meet bodies; leave the static world out of its test. A
        // trigger on a body that kept its pose since its last test meets the static colliders
        // it met then (when none of them changed).
        ColliderRecord::StaticOverlaps& kept = record.staticOverlaps;
        const int layer = record.layer;
        const int excludeLayers = record.excludeLayers;
        const bool keep = record.body && kept.valid && kept.epoch == staticEpoch &&
                          kept.layer == layer && kept.excludeLayers == excludeLayers &&
                          kept.pose == record.object->getWorldTransform();
        collector.m_collisionFilterMask = !record.body ? (kDynamicGroup | kKinematicGroup)
                                          : keep       ? (kAllGroups & ~kStaticGroup)
                                                       : kAllGroups;
        compoundScratch.clear();
        collector.compounds = &compoundScratch;
        {
            // The tree of objects at rest is walked; of the moving objects, when the
            // trigger's layers leave most of them out (a sight sphere and the characters'
            // bodies), only those it keeps are tested, by their bounds.
            CandidateTest test(*this, collector, dynamics, dispatcher);
            const MovingByLayers& moving = MovingObjectsByLayer();
            if (collector.m_collisionFilterMask & kStaticGroup) {
                if (record.body) {
                    // A trigger on a body moving among the objects at rest: from the list
                    // kept round it.
                    if (!NearHolds(kept, layer, excludeLayers, test.boundsMin, test.boundsMax))
                        ListNear(record, test.boundsMin, test.boundsMax);
                    for (btBroadphaseProxy* proxy : kept.near) test.TestListed(*proxy);
                } else {
                    broadphase.m_sets[1].collideTVNoStackAlloc(broadphase.m_sets[1].m_root,
                                                               test.Volume(), treeStack, test);
                }
            } else {
                // Leaving the static colliders out (a static trigger, or one that kept them),
                // it only wants the few bodies at rest among them.
                for (btBroadphaseProxy* proxy : restingBodies) test.TestListed(*proxy);
            }
            if (!moving.FewOn(~excludeLayers)) {
                broadphase.m_sets[0].collideTVNoStackAlloc(broadphase.m_sets[0].m_root,
                                                           test.Volume(), treeStack, test);
            } else {
                for (const auto& group : moving.groups) {
                    if (!(group.layers & ~excludeLayers)) continue;
                    for (btBroadphaseProxy* proxy : group.proxies) test.TestListed(*proxy);
                }
            }
        }
        collector.compounds = nullptr;
        for (BodyRecord* body : compoundScratch) TestCompoundChildren(*this, collector, *body);
        if (record.body && !keep) {
            kept.found.clear();
            for (ColliderRecord* other : touching) {
                if (!other->body) kept.found.push_back(other);
            }
            kept.valid = true;
            kept.epoch = staticEpoch;
            kept.layer = layer;
            kept.excludeLayers = excludeLayers;
            kept.pose = record.object->getWorldTransform();
        } else if (keep) {
            touching.insert(touching.end(), kept.found.begin(), kept.found.end());
        }
        collector.m_collisionFilterMask = record.body ? kAllGroups : kDynamicGroup;
        {
            // Other triggers: those on layers this one keeps, by their bounds, unless that is
            // most of them.
            int candidates = 0;
            for (const TriggerGroup& group : triggerGroups)
                if (!(excludeLayers & LayerBit(group.layer)))
                    candidates += static_cast<int>(group.members.size());
            if (candidates * kDirectTestShare > triggerCount) {
                triggers.contactTest(record.object.get(), collector);
            } else {
                CandidateTest test(*this, collector, triggers, triggerDispatcher);
                for (const TriggerGroup& group : triggerGroups) {
                    if (excludeLayers & LayerBit(group.layer)) continue;
                    for (ColliderRecord* member : group.members)
                        test.TestListed(*member->object->getBroadphaseHandle());
                }
            }
        }
        for (ColliderRecord* other : touching) {
            OverlapPair pair;
            const bool selfFirst = record.id < other->id;
            pair.key = selfFirst ? PairKey{record.id, other->id} : PairKey{other->id, record.id};
            pair.a = selfFirst ? record.ref : other->ref;
            pair.b = selfFirst ? other->ref : record.ref;
            found.push_back(pair);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& x, const auto& y) { return x.key < y.key; });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const auto& x, const auto& y) { return x.key == y.key; }),
                found.end());
}

bool World::HasContactListeners(ColliderRecord& record) {
    if (record.contactListenersStep == stepCount) return record.hasContactListeners;
    auto listens = [](const GameObject& object) {
        for (const auto& component : object.components()) {
            if (component->type().onCollisionEnter) return true;
        }
        return false;
    };
    const Collider& collider = *record.collider;
    record.contactListenersStep = stepCount;
    record.hasContactListeners = listens(collider.gameObject()) ||
                                 (record.body && listens(record.body->rigidbody->gameObject()));
    return record.hasContactListeners;
}

void World::FindContacts(std::vector<ContactPair>& found) {
    found.clear();
    ++stepCount;
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* body0 = manifold->getBody0();
        const btCollisionObject* body1 = manifold->getBody1();
        for (int j = 0; j < manifold->getNumContacts(); ++j) {
            const btManifoldPoint& point = manifold->getContactPoint(j);
            if (point.getDistance() > kTouchingDistance) continue;
            ColliderRecord* first = ColliderOf(body0, point.m_index0);
            ColliderRecord* second = ColliderOf(body1, point.m_index1);
            if (!first || !second || first == second) continue;
            if (first->body && first->body == second->body) continue;
            if (!first->body && !second->body) continue;
            // Contacts nobody listens to are not tracked; a listener added while two colliders
            // touch hears of the contact at the next step.
            if (!HasContactListeners(*first) && !HasContactListeners(*second)) continue;
            // The normal on body 1 points from body 1 towards body 0.
            const Vector3 middle =
                FromBt((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
            ContactPoint onFirst{middle, FromBt(point.m_normalWorldOnB), point.getDistance()};
            ContactPair pair;
            if (first->id < second->id) {
                pair.key = {first->id, second->id};
                pair.a = first->ref;
                pair.b = second->ref;
                pair.pointOnA = onFirst;
            } else {
                pair.key = {second->id, first->id};
                pair.a = second->ref;
                pair.b = first->ref;
                pair.pointOnA = {middle, -onFirst.normal, onFirst.separation};
            }
            found.push_back(pair);
        }
    }
    // Keep the deepest point of each pair.
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
        if (x.key != y.key) return x.key < y.key;
        return x.pointOnA.separation < y.pointOnA.separation;
    });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const auto& x, const auto& y) { return x.key == y.key; }),
                found.end());
}

namespace {

enum class TriggerHook { Enter, Stay, Exit };

bool ObjectTakesEvents(const GameObject& object) {
    return object.activeInHierarchy() && !object.destroyRequested();
}

// Trigger and contact events go to every component of the object that declares the hook,
// enabled or not, while the object is active.
void SendTrigger(GameObject& object, TriggerHook hook, Collider& other) {
    const auto& components = object.components();
    for (size_t i = 0; i < components.size(); ++i) {
        if (!ObjectTakesEvents(object)) return;
        Component& component = *components[i];
        if (component.destroyRequested()) continue;
        const ComponentType& type = component.type();
        auto call = hook == TriggerHook::Enter  ? type.onTriggerEnter
                    : hook == TriggerHook::Stay ? type.onTriggerStay
                                                : type.onTriggerExit;
        if (call) call(component, other);
    }
}

void SendCollision(GameObject& object, Collision& collision) {
    const auto& components = object.components();
    for (size_t i = 0; i < components.size(); ++i) {
        if (!ObjectTakesEvents(object)) return;
        Component& component = *components[i];
        if (component.destroyRequested()) continue;
        if (auto call = component.type().onCollisionEnter) call(component, collision);
    }
}

// The objects told about a collider's events: its own, and its body's when that differs.
void Recipients(const Collider& collider, GameObject*& own, GameObject*& bodyObject) {
    own = &collider.gameObject();
    bodyObject = nullptr;
    if (Rigidbody* body = collider.attachedRigidbody(); body && &body->gameObject() != own) {
        bodyObject = &body->gameObject();
    }
}

// Delivers one side of a pair, unless an earlier event of this dispatch took either
// collider out of the simulation.
template <class Send>
bool DeliverSide(Collider& receiver, Collider& other, bool otherMayBeGone, Send&& send) {
    GameObject* own = nullptr;
    GameObject* bodyObject = nullptr;
    Recipients(receiver, own, bodyObject);
    auto live = [&] { return Participates(receiver) && (otherMayBeGone || Participates(other)); };
    if (!live()) return false;
    send(*own);
    if (bodyObject && live()) send(*bodyObject);
    return true;
}

}  // namespace

void World::DeliverPendingExits(const Collider* only) {
    if (pendingExits.empty()) return;
    // A list of this depth's own: a handler may remove a collider, which delivers its own exits
    // from here. The deque keeps each list in place while deeper ones are added.
    if (exitBatches.size() <= exitDepth) exitBatches.emplace_back();
    std::vector<PendingExit>& due = exitBatches[exitDepth];
    due.clear();
    if (only) {
        std::erase_if(pendingExits, [&](const PendingExit& exit) {
            if (exit.departed.get() != only) return false;
            due.push_back(exit);
            return true;
        });
    } else {
        due.insert(due.end(), pendingExits.begin(), pendingExits.end());
        pendingExits.clear();
    }
    ++exitDepth;
    for (const PendingExit& exit : due) {
        Collider* departed = exit.departed.get();
        Collider* other = exit.other.get();
        if (!departed || !other) continue;
        DeliverSide(*other, *departed, true,
                    [&](GameObject& object) { SendTrigger(object, TriggerHook::Exit, *departed); });
    }
    --exitDepth;
    due.clear();
}

void World::Dispatch(std::vector<OverlapPair>& found, std::vector<ContactPair>& touching) {
    dispatching = true;
    DeliverPendingExits();

    std::vector<OverlapPair>& exits = exitsScratch;
    std::vector<OverlapPair>& enters = entersScratch;
    std::vector<OverlapPair>& stays = staysScratch;
    exits.clear();
    enters.clear();
    stays.clear();
    {
        size_t i = 0, j = 0;
        while (i < overlaps.size() || j < found.size()) {
            if (j == found.size() || (i < overlaps.size() && overlaps[i].key < found[j].key)) {
                if (overlaps[i].announced) exits.push_back(overlaps[i]);
                ++i;
            } else if (i == overlaps.size() || found[j].key < overlaps[i].key) {
                enters.push_back(found[j]);
                ++j;
            } else {
                found[j].announced = overlaps[i].announced;
                if (found[j].announced) stays.push_back(found[j]);
                ++i;
                ++j;
            }
        }
    }
    overlaps.swap(found);

    auto sendPair = [&](const OverlapPair& pair, TriggerHook hook) {
        Collider* a = pair.a.get();
        Collider* b = pair.b.get();
        if (!a || !b) return false;
        const bool first =
            DeliverSide(*a, *b, false, [&](GameObject& object) { SendTrigger(object, hook, *b); });
        const bool second =
            DeliverSide(*b, *a, false, [&](GameObject& object) { SendTrigger(object, hook, *a); });
        return first || second;
    };
    for (const OverlapPair& pair : exits) sendPair(pair, TriggerHook::Exit);
    auto markAnnounced = [&](const PairKey& key, bool announced) {
        auto it =
            std::lower_bound(overlaps.begin(), overlaps.end(), key,
                             [](const OverlapPair& x, const PairKey& k) { return x.key < k; });
        if (it != overlaps.end() && it->key == key) it->announced = announced;
    };
    for (const OverlapPair& pair : enters) {
        // Announced before the handlers run, so that a handler that removes either collider
        // owes the other side its Exit.
        markAnnounced(pair.key, true);
        if (!sendPair(pair, TriggerHook::Enter)) markAnnounced(pair.key, false);
    }
    for (const OverlapPair& pair : stays) sendPair(pair, TriggerHook::Stay);

    std::vector<ContactPair>& newContacts = newContactsScratch;
    newContacts.clear();
    {
        size_t i = 0;
        for (const ContactPair& pair : touching) {
            while (i < contacts.size() && contacts[i].key < pair.key) ++i;
            if (i < contacts.size() && contacts[i].key == pair.key) continue;
            newContacts.push_back(pair);
        }
    }
    contacts.swap(touching);
    for (const ContactPair& pair : newContacts) {
        Collider* a = pair.a.get();
        Collider* b = pair.b.get();
        if (!a || !b) continue;
        auto velocityOf = [](Collider& c) {
            Rigidbody* body = c.attachedRigidbody();
            return body ? body->velocity() : Vector3(0.0f);
        };
        // Each side's record is filled in afresh in storage kept from step to step, so that a
        // contact allocates nothing.
        auto describe = [&](Collision& collision, Collider& other, const ContactPoint& point,
                            const Vector3& relativeVelocity) -> Collision& {
            collision.collider = &other;
            collision.rigidbody = other.attachedRigidbody();
            collision.gameObject = &other.gameObject();
            collision.transform = &other.transform();
            collision.relativeVelocity = relativeVelocity;
            collision.contacts.clear();
            collision.contacts.push_back(point);
            return collision;
        };
        const Vector3 relative = velocityOf(*b) - velocityOf(*a);
        Collision& forA = describe(collisionScratch[0], *b, pair.pointOnA, relative);
        DeliverSide(*a, *b, false, [&](GameObject& object) { SendCollision(object, forA); });
        ContactPoint onB = pair.pointOnA;
        onB.normal = -onB.normal;
        Collision& forB = describe(collisionScratch[1], *a, onB, -relative);
        DeliverSide(*b, *a, false, [&](GameObject& object) { SendCollision(object, forB); });
    }

    DeliverPendingExits();
    dispatching = false;
}

}  // namespace engine::physics_internal
