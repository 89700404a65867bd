#include "engine/physics/physics_world_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics_test_fixture.h"
#include "engine/physics/physics_world.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "engine/services/frame_services.h"

namespace engine {
namespace {

// A layer of moving bodies (as the game's characters are) that some queries leave out.
constexpr int kBodiesLayer = 8;

// The pairs a step finds (with kept static overlaps for triggers that stood still, compound
// children tested one by one, and candidates listed by layer in place of tree walks) are the
// pairs Bullet's own contact tests find, step after step, while some triggers and bodies move,
// others stand, and static colliders are moved or change layers under triggers that stand.
TEST_F(PhysicsTest, TriggersMeetWhatBulletsOwnContactTestMeets) {
    uint32_t seed = 11;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    auto around = [&](float spread) {
        return Vector3(next() - 0.5f, next() - 0.5f, next() - 0.5f) * spread;
    };
    auto addShape = [&](GameObject& object, int kind, bool trigger) -> Collider& {
        Collider* collider = nullptr;
        switch (kind % 3) {
            case 0: {
                auto& box = object.AddComponent<BoxCollider>();
                box.size = Vector3(0.3f) + Vector3(next(), next(), next()) * 2.0f;
                collider = &box;
                break;
            }
            case 1: {
                auto& sphere = object.AddComponent<SphereCollider>();
                sphere.radius = 0.2f + next() * (trigger ? 3.0f : 1.0f);
                collider = &sphere;
                break;
            }
            default: {
                auto& capsule = object.AddComponent<CapsuleCollider>();
                capsule.radius = 0.2f + next() * 0.5f;
                capsule.height = next() * 3.0f;
                capsule.direction = kind % 3;
                collider = &capsule;
                break;
            }
        }
        collider->isTrigger = trigger;
        return *collider;
    };
    auto place = [&](GameObject& object, float spread) {
        object.transform().SetPosition(around(spread));
        object.transform().SetRotation(
            Quaternion(glm::radians(Vector3(next(), next(), next()) * 360.0f)));
    };
    std::vector<GameObject*> statics, movers, standers, standingTriggers;
    for (int i = 0; i < 40; ++i) {  // static solids
        GameObject& object = Object("Static" + std::to_string(i));
        place(object, 16.0f);
        addShape(object, i, false);
        if (i % 7 == 0) object.layer = kBodiesLayer;
        statics.push_back(&object);
    }
    for (int i = 0; i < 12; ++i) {  // kinematic compounds of three children
        GameObject& object = Object("Body" + std::to_string(i));
        place(object, 14.0f);
        object.AddComponent<Rigidbody>().isKinematic = true;
        if (i % 4 == 0) object.layer = kBodiesLayer;
        for (int c = 0; c < 3; ++c) {
            GameObject& part = Object("Body" + std::to_string(i) + "Part" + std::to_string(c));
            part.transform().SetParent(&object.transform());
            part.transform().SetLocalPosition(around(2.0f));
            part.layer = (i + c) % 5 == 0 ? kBodiesLayer : kDefaultLayer;
            addShape(part, i + c, false);
        }
        (i % 2 ? movers : standers).push_back(&object);
    }
    // A crowd on the characters' layer, each with a sight sphere that leaves the crowd out: its
    // spheres test the few others directly, by their bounds, instead of walking the trees.
    for (int i = 0; i < 160; ++i) {
        GameObject& person = Object("Person" + std::to_string(i));
        place(person, 24.0f);
        person.layer = kBodiesLayer;
        person.AddComponent<Rigidbody>().isKinematic = true;
        auto& capsule = person.AddComponent<CapsuleCollider>();
        capsule.radius = 0.3f;
        capsule.height = 1.8f;
        GameObject& sight = Object("Sight" + std::to_string(i));
        sight.transform().SetParent(&person.transform());
        sight.transform().SetLocalPosition({0.0f, 1.0f, 0.0f});
        sight.layer = kBodiesLayer;
        auto& sphere = sight.AddComponent<SphereCollider>();
        sphere.isTrigger = true;
        sphere.radius = 1.0f + next() * 3.0f;
        sphere.excludeLayers = LayerBit(kBodiesLayer);
        (i % 2 ? movers : standers).push_back(&person);
    }
    for (int i = 0; i < 20; ++i) {  // triggers: on bodies (some standing, some moving), static
        GameObject& object = Object("Trigger" + std::to_string(i));
        place(object, 14.0f);
        Collider& trigger = addShape(object, i, true);
        if (i % 3 != 1) trigger.excludeLayers = LayerBit(kBodiesLayer);
        if (i % 4 != 3) {
            object.AddComponent<Rigidbody>().isKinematic = true;
            (i % 2 ? movers : standers).push_back(&object);
            if (i % 2 == 0) standingTriggers.push_back(&object);
        }
    }

    // The reference: Bullet's contact tests as they stand, every candidate tested.
    struct Reference : btCollisionWorld::ContactResultCallback {
        const physics_internal::World& world;
        const physics_internal::ColliderRecord& self;
        std::vector<std::pair<uint64_t, uint64_t>>& pairs;
        Reference(const physics_internal::World& w, const physics_internal::ColliderRecord& s,
                  std::vector<std::pair<uint64_t, uint64_t>>& p)
            : world(w), self(s), pairs(p) {}
        btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int,
                                 int indexA, const btCollisionObjectWrapper* b, int,
                                 int indexB) override {
            if (point.getDistance() > 0.0f) return 0;
            const bool selfIsA = a->getCollisionObject() == self.object.get();
            auto* other =
                world.ColliderOf(selfIsA ? b->getCollisionObject() : a->getCollisionObject(),
                                 selfIsA ? indexB : indexA);
            if (!other || other == &self || (self.body && other->body == self.body)) return 0;
            const Collider& x = *self.collider;
            const Collider& y = *other->collider;
            if ((x.excludeLayers & LayerBit(y.gameObject().layer)) ||
                (y.excludeLayers & LayerBit(x.gameObject().layer)))
                return 0;
            if (!self.body && !other->body) return 0;
            pairs.emplace_back(std::min(self.id, other->id), std::max(self.id, other->id));
            return 0;
        }
    };
    auto reference = [&] {
        physics_internal::World& world = physics.world();
        std::vector<std::pair<uint64_t, uint64_t>> pairs;
        for (const auto& record : world.colliders) {
            if (!record->inTriggerWorld) continue;
            Reference test(world, *record, pairs);
            test.m_collisionFilterGroup = btBroadphaseProxy::DefaultFilter;
            test.m_collisionFilterMask = record->body ? btBroadphaseProxy::AllFilter
                                                      : btBroadphaseProxy::DefaultFilter |
                                                            btBroadphaseProxy::KinematicFilter;
            world.dynamics.contactTest(record->object.get(), test);
            test.m_collisionFilterMask =
                record->body ? btBroadphaseProxy::AllFilter : btBroadphaseProxy::DefaultFilter;
            world.triggers.contactTest(record->object.get(), test);
        }
        std::sort(pairs.begin(), pairs.end());
        pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
        return pairs;
    };
    // Bodies at rest where the triggers are (asleep, they settle in the broadphase's tree of
    // objects at rest among the static colliders).
    std::vector<Rigidbody*> sleepers;
    for (size_t i = 0; i < 8; ++i) {
        GameObject& parked = Object("Parked" + std::to_string(i));
        const GameObject& near = i % 2 ? *standingTriggers[i % standingTriggers.size()]
                                       : *statics[i];  // beside a static collider
        parked.transform().SetPosition(near.transform().position() + around(2.0f));
        addShape(parked, static_cast<int>(i), false);
        auto& body = parked.AddComponent<Rigidbody>();
        body.useGravity = false;
        sleepers.push_back(&body);
    }
    for (int i = 0; i < 20; ++i) {  // static triggers among them
        GameObject& zone = Object("Zone" + std::to_string(i));
        zone.transform().SetPosition(
            sleepers[static_cast<size_t>(i) % sleepers.size()]->transform().position() +
            around(3.0f));
        addShape(zone, i, true);
    }
    Steps(1);
    for (Rigidbody* body : sleepers) body->Sleep();
    size_t compared = 0;
    for (int step = 0; step < 30; ++step) {
        for (GameObject* mover : movers)
            mover->transform().SetPosition(mover->transform().position() + around(1.5f));
        // A static collider moves into a standing trigger, then changes layers there (which
        // the triggers that exclude the characters' layer notice).
        const size_t event = static_cast<size_t>(step / 5);
        GameObject& moved = *statics[event % statics.size()];
        if (step % 5 == 2) {
            const size_t into = (event * 3) % standingTriggers.size();
            moved.transform().SetPosition(standingTriggers[into]->transform().position());
        }
        if (step % 5 == 4) moved.layer = moved.layer == kBodiesLayer ? kDefaultLayer : kBodiesLayer;
        Steps(1);
        std::vector<std::pair<uint64_t, uint64_t>> found;
        for (const auto& pair : physics.world().overlaps)
            found.emplace_back(pair.key.a, pair.key.b);
        SCOPED_TRACE(step);
        ASSERT_EQ(found, reference());
        compared += found.size();
    }
    EXPECT_GT(compared, 1000u);  // the triggers do meet things
}

// A body's bounds are kept a little wider than its children and recalculated only when a
// child may leave them: after every step, whatever its children did (small turns and moves as
// an idle limb makes, large ones, a child flung far and brought back), the body's bounds in the
// broadphase enclose every child's own bounds.
TEST_F(PhysicsTest, ABodysBoundsEncloseItsMovingChildren) {
    uint32_t seed = 5;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    GameObject& root = Object("Body");
    auto& rigidbody = root.AddComponent<Rigidbody>();
    rigidbody.isKinematic = true;
    std::vector<Collider*> children;
    for (int i = 0; i < 6; ++i) {
        GameObject& limb = Object("Limb" + std::to_string(i));
        limb.transform().SetParent(&root.transform(), false);
        limb.transform().SetLocalPosition(Vector3(0.0f, 0.3f * static_cast<float>(i), 0.0f));
        if (i % 3 == 0) {
            auto& box = limb.AddComponent<BoxCollider>();
            box.size = Vector3(0.2f, 0.5f, 0.1f);
            box.center = Vector3(0.0f, 0.2f, 0.05f);  // off its object's origin
            children.push_back(&box);
        } else if (i % 3 == 1) {
            auto& capsule = limb.AddComponent<CapsuleCollider>();
            capsule.radius = 0.06f;
            capsule.height = 0.4f;
            children.push_back(&capsule);
        } else {
            auto& sphere = limb.AddComponent<SphereCollider>();
            sphere.radius = 0.1f;
            children.push_back(&sphere);
        }
    }
    Steps(1);
    const auto& records = physics.world().bodies;
    const auto found = std::find_if(records.begin(), records.end(), [&](const auto& record) {
        return record && record->rigidbody == &rigidbody;
    });
    ASSERT_NE(found, records.end());
    const btRigidBody& body = *(*found)->body;
    ASSERT_NE((*found)->compound, nullptr);
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        const float reach = step % 50 == 20 ? 3.0f : step % 7 == 0 ? 0.5f : 0.03f;
        for (Collider* child : children) {
            Transform& limb = child->transform();
            limb.SetLocalPosition(limb.localPosition() +
                                  Vector3(next() - 0.5f, next() - 0.5f, next() - 0.5f) * reach);
            limb.SetLocalRotation(
                limb.localRotation() *
                Quaternion(Vector3(next() - 0.5f, next() - 0.5f, next() - 0.5f) * reach));
        }
        if (step % 50 == 21) {  // flung far, then brought back
            for (Collider* child : children) child->transform().SetLocalPosition(Vector3(0.1f));
        }
        root.transform().SetPosition(root.transform().position() + Vector3(0.01f, 0.0f, 0.0f));
        Steps(1);
        btVector3 lo, hi;
        body.getCollisionShape()->getAabb(body.getWorldTransform(), lo, hi);
        for (Collider* child : children) {
            Vector3 childMin, childMax;
            child->GetBounds(childMin, childMax);
            ASSERT_LE(lo.x(), childMin.x);
            ASSERT_LE(lo.y(), childMin.y);
            ASSERT_LE(lo.z(), childMin.z);
            ASSERT_GE(hi.x(), childMax.x);
            ASSERT_GE(hi.y(), childMax.y);
            ASSERT_GE(hi.z(), childMax.z);
        }
    }
}

// A trigger on a moving body keeps a list of the objects at rest round it, leaving out the
// static colliders its layers exclude: a static collider that changes layers beside it, or
// moves into it, is met (or left) at the next step as a walk of every static collider meets it.
TEST_F(PhysicsTest, AMovingTriggerMeetsStaticCollidersThatChangeLayersOrMoveBesideIt) {
    GameObject& car = Box("Car", Vector3(0.0f), Vector3(1.0f), true);
    car.GetComponent<BoxCollider>()->excludeLayers = LayerBit(kBodiesLayer);
    Body(car, false).isKinematic = true;
    GameObject& post = Box("Post", Vector3(0.7f, 0.0f, 0.0f), Vector3(0.5f));
    post.layer = kBodiesLayer;  // left out at first
    GameObject& bin = Box("Bin", Vector3(0.0f, 0.0f, 5.0f), Vector3(0.5f));
    Steps(5);  // the static colliders settle in the broadphase's tree at rest
    ASSERT_EQ(physics.world().broadphase.m_sets[1].m_leaves, 2);
    struct Step {
        int postLayer;
        float binZ;
        size_t overlaps;
    };
    const Step steps[] = {
        {kBodiesLayer, 5.0f, 0u},  {kDefaultLayer, 5.0f, 1u}, {kDefaultLayer, 5.0f, 1u},
        {kBodiesLayer, 5.0f, 0u},  {kBodiesLayer, 0.5f, 1u},  {kDefaultLayer, 0.5f, 2u},
        {kDefaultLayer, 9.0f, 1u},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        post.layer = steps[i].postLayer;
        bin.transform().SetPosition(Vector3(0.0f, 0.0f, steps[i].binZ));
        // The car creeps along, well inside the box its list was taken for.
        car.transform().SetPosition(Vector3(0.001f * static_cast<float>(i), 0.0f, 0.0f));
        Steps(1);
        EXPECT_EQ(physics.world().overlaps.size(), steps[i].overlaps);
    }
}

}  // namespace
}  // namespace engine
