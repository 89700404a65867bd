#include "engine/physics/ray_walk.h"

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

// Rays meet boxes, spheres and capsules by exact tests of their own and skip objects on no
// layer of the mask before testing them; the first collider hit must stay the one Bullet's
// own ray test finds on the same world, at the same distance (up to Bullet's rounding of box
// corners), with a normal facing the ray.
// Bullet's exact ray test as the reference for ours: the layer checked per hit, no hit at
// the start.
struct ReferenceRay : btCollisionWorld::RayResultCallback {
    const physics_internal::World& world;
    int mask;
    physics_internal::ColliderRecord* found = nullptr;
    ReferenceRay(const physics_internal::World& w, int m) : world(w), mask(m) {
        m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool) override {
        const int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        auto* record = world.ColliderOf(result.m_collisionObject, child);
        if (!record || !(mask & LayerBit(record->collider->gameObject().layer)) ||
            result.m_hitFraction <= 0)
            return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        found = record;
        return m_closestHitFraction;
    }
};

class RayReferenceTest : public PhysicsTest {
protected:
    uint32_t seed = 7;
    float Next() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    }
    Vector3 Around(float spread) {
        return Vector3(Next() - 0.5f, Next() - 0.5f, Next() - 0.5f) * spread;
    }
    // Casts `count` random rays through the middle of the scene with `maskOf(i)` and expects
    // the collider Bullet's own test meets first; returns how many met something.
    template <class MaskOf>
    int ExpectRaysMatchBullet(int count, MaskOf maskOf) {
        Physics& physics = runtime.Get<Physics>();
        int hits = 0;
        for (int i = 0; i < count; ++i) {
            const Vector3 origin = Around(30.0f), direction = Normalized(Around(16.0f) - origin);
            const int mask = maskOf(i);
            ReferenceRay reference(physics.world(), mask);
            physics.world().dynamics.rayTest(physics_internal::ToBt(origin),
                                             physics_internal::ToBt(origin + direction * 40.0f),
                                             reference);
            RaycastHit hit;
            const bool found = physics.Raycast(origin, direction, hit, 40.0f, mask);
            SCOPED_TRACE(i);
            EXPECT_EQ(found, reference.found != nullptr);
            if (!found || !reference.found) continue;
            ++hits;
            EXPECT_EQ(hit.collider.get(), reference.found->collider);
            // Bullet rounds a box's edges and corners by its margin (at most 4 cm); the exact
            // test meets the box's own corners, up to 3 cm sooner.
            EXPECT_NEAR(hit.distance, reference.m_closestHitFraction * 40.0f, 0.03f);
            EXPECT_LT(glm::dot(hit.normal, direction), 0.0f);
            EXPECT_NEAR(glm::length(hit.normal), 1.0f, 1e-4f);
        }
        return hits;
    }
};

TEST_F(RayReferenceTest, RaysMeetTheFirstColliderBulletsOwnRayTestMeets) {
    for (int i = 0; i < 60; ++i) {
        GameObject& object = Object("Shape" + std::to_string(i));
        object.transform().SetPosition(Around(20.0f));
        object.transform().SetRotation(
            Quaternion(glm::radians(Vector3(Next(), Next(), Next()) * 360.0f)));
        if (i % 5 == 0) object.layer = kBodiesLayer;
        if (i % 3 == 0) object.AddComponent<Rigidbody>().isKinematic = true;
        switch (i % 4) {
            case 0:
                object.AddComponent<BoxCollider>().size =
                    Vector3(0.5f) + Vector3(Next(), Next(), Next()) * 3.0f;
                break;
            case 1:
                object.AddComponent<SphereCollider>().radius = 0.3f + Next();
                break;
            default: {
                auto& capsule = object.AddComponent<CapsuleCollider>();
                capsule.radius = 0.2f + Next() * 0.6f;
                capsule.height = Next() * 4.0f;
                capsule.direction = i % 3;
                if (i % 8 == 3) capsule.center = {0.0f, 0.95f, 0.0f};  // a compound body's child
                break;
            }
        }
    }
    StepFrames(1);
    const int hits = ExpectRaysMatchBullet(400, [](int i) {
        return i % 2 ? kDefaultRaycastLayers : kDefaultRaycastLayers & ~LayerBit(kBodiesLayer);
    });
    EXPECT_GT(hits, 100);  // the rays do meet things
}

// A crowd of moving character bodies among a few other moving bodies and walls at rest: a
// ray that leaves the characters out tests the few others directly, and must still meet
// what Bullet meets, after bodies move, are added and are destroyed between casts.
TEST_F(RayReferenceTest, RaysThatLeaveMostMovingBodiesOutStillMeetTheFirstCollider) {
    std::vector<GameObject*> movers;
    for (int i = 0; i < 120; ++i) {
        GameObject& object = Object("Mover" + std::to_string(i));
        object.transform().SetPosition(Around(24.0f));
        object.layer = i % 20 == 0 ? kDefaultLayer : kBodiesLayer;
        object.AddComponent<Rigidbody>().isKinematic = true;
        auto& capsule = object.AddComponent<CapsuleCollider>();
        capsule.radius = 0.4f + Next();
        capsule.height = 1.8f + Next() * 2.0f;
        movers.push_back(&object);
    }
    for (int i = 0; i < 12; ++i) {
        GameObject& wall = Object("Wall" + std::to_string(i));
        wall.transform().SetPosition(Around(30.0f));
        wall.AddComponent<BoxCollider>().size =
            Vector3(1.0f) + Vector3(Next(), Next(), Next()) * 6.0f;
    }
    const int sight = kDefaultRaycastLayers & ~LayerBit(kBodiesLayer);
    int hits = 0;
    for (int round = 0; round < 6; ++round) {
        for (GameObject* mover : movers)
            mover->transform().SetPosition(mover->transform().position() + Around(2.0f));
        if (round == 2) {
            // Destroyed between casts: its body must not be tested any more.
            runtime.Destroy(*movers[20]);
            runtime.Destroy(*movers[21]);
            movers.erase(movers.begin() + 20, movers.begin() + 22);
        }
        if (round == 4) {
            GameObject& late = Object("Late");
            late.AddComponent<Rigidbody>().isKinematic = true;
            late.AddComponent<SphereCollider>().radius = 3.0f;
        }
        StepFrames(1);
        hits +=
            ExpectRaysMatchBullet(80, [&](int i) { return i % 4 ? sight : kDefaultRaycastLayers; });
    }
    EXPECT_GT(hits, 100);
}

// Rays that keep a crowd's bodies visit the cells of the crowd's grid they cross, and those of
// the walls' grid: close to the axes, straight down, from outside the crowd, past bodies too
// large to file in cells, after the crowd moved; each must meet what Bullet's test of every
// object meets.
TEST_F(RayReferenceTest, RaysAmongACrowdMeetTheFirstColliderThroughItsGrid) {
    constexpr int kCrowdLayer = 8;  // any layer of the game's own
    Physics& physics = runtime.Get<Physics>();
    std::vector<GameObject*> crowd;
    for (int i = 0; i < 150; ++i) {
        GameObject& object = Object("Walker" + std::to_string(i));
        object.transform().SetPosition(Around(40.0f) * Vector3(1.0f, 0.1f, 1.0f));
        object.layer = kCrowdLayer;
        object.AddComponent<Rigidbody>().isKinematic = true;
        auto& capsule = object.AddComponent<CapsuleCollider>();
        capsule.radius = 0.4f;
        capsule.height = 1.8f;
        crowd.push_back(&object);
    }
    // Walls at rest, enough to be filed in a grid of their own, and the ground under all.
    for (int i = 0; i < 80; ++i) {
        GameObject& wall = Object("Wall" + std::to_string(i));
        wall.transform().SetPosition(Around(50.0f) * Vector3(1.0f, 0.05f, 1.0f));
        wall.AddComponent<BoxCollider>().size =
            Vector3(0.3f, 2.0f, 0.3f) + Vector3(Next(), Next(), Next()) * 6.0f;
    }
    // (Low enough that no ray grazes it: along a grazing ray Bullet's rounding moves the hit.)
    GameObject& ground = Object("Ground");
    ground.AddComponent<BoxCollider>().size = {120.0f, 1.0f, 120.0f};
    ground.transform().SetPosition({0.0f, -4.0f, 0.0f});
    StepFrames(3);  // the walls settle in the tree at rest
    ASSERT_GE(physics.world().broadphase.m_sets[1].m_leaves, 64);
    GameObject& large = Object("Large");
    large.AddComponent<Rigidbody>().isKinematic = true;
    large.AddComponent<BoxCollider>().size = {36.0f, 1.0f, 36.0f};
    large.transform().SetPosition({0.0f, -3.0f, 0.0f});
    // Close to the axes (Bullet's test, the reference, misses capsules on rays within a hair
    // of an axis), and straight down.
    const Vector3 directions[] = {{1, 0.01f, 0.03f},   {-1, 0.01f, -0.03f}, {0.03f, 0.01f, 1},
                                  {-0.03f, 0.01f, -1}, {0, -1, 0},          {1, 0, 1},
                                  {-1, 0.1f, 0.3f}};
    int hits = 0;
    for (int round = 0; round < 3; ++round) {
        for (GameObject* walker : crowd)
            walker->transform().SetPosition(walker->transform().position() +
                                            Around(3.0f) * Vector3(1.0f, 0.0f, 1.0f));
        StepFrames(1);
        for (int i = 0; i < 120; ++i) {
            // From anywhere, the crowd's outside included, in the listed ways and random ones.
            const Vector3 origin = Around(50.0f) * Vector3(1.0f, 0.05f, 1.0f);
            const Vector3 direction =
                i < 70 ? Normalized(directions[i % 7]) : Normalized(Around(16.0f) - origin);
            ReferenceRay reference(physics.world(), kDefaultRaycastLayers);
            btTransform from, to;
            from.setIdentity();
            to.setIdentity();
            from.setOrigin(physics_internal::ToBt(origin));
            to.setOrigin(physics_internal::ToBt(origin + direction * 30.0f));
            const btCollisionObjectArray& objects =
                physics.world().dynamics.getCollisionObjectArray();
            for (int k = 0; k < objects.size(); ++k) {
                btCollisionWorld::rayTestSingle(from, to, objects[k],
                                                objects[k]->getCollisionShape(),
                                                objects[k]->getWorldTransform(), reference);
            }
            RaycastHit hit;
            const bool found =
                physics.Raycast(origin, direction, hit, 30.0f, kDefaultRaycastLayers);
            SCOPED_TRACE(i);
            if (found && !reference.found) {
                // Bullet's test misses a walker's capsule now and then (one ray in a few
                // hundred) and rounds a wall's edges: the point met must lie on what was met.
                const Vector3 point = origin + direction * hit.distance;
                const Vector3 center = hit.collider->transform().position();
                if (auto* box = hit.collider->gameObject().GetComponent<BoxCollider>()) {
                    const Vector3 outside = glm::abs(point - center) - box->size * 0.5f;
                    EXPECT_NEAR(std::max({outside.x, outside.y, outside.z}), 0.0f, 1e-3f);
                    continue;
                }
                const Vector3 onAxis(
                    center.x, std::clamp(point.y, center.y - 0.5f, center.y + 0.5f), center.z);
                EXPECT_NEAR(glm::distance(point, onAxis), 0.4f, 1e-3f);
                continue;
            }
            ASSERT_EQ(found, reference.found != nullptr);
            if (!found) continue;
            ++hits;
            EXPECT_EQ(hit.collider.get(), reference.found->collider);
            EXPECT_NEAR(hit.distance, reference.m_closestHitFraction * 30.0f, 0.03f);
        }
    }
    EXPECT_GT(hits, 150);
}

// A vehicle's wheels cast their short rays from a list of the objects at rest kept round them:
// each must meet what a plain ray meets, as the rays move on, leave the kept box, and as
// colliders at rest are added under them or taken away.
TEST_F(RayReferenceTest, RaysFromKeptObjectsAtRestMeetWhatAPlainRayMeets) {
    physics_internal::World& world = physics.world();
    for (int i = 0; i < 80; ++i) {
        GameObject& kerb = Object("Kerb" + std::to_string(i));
        kerb.transform().SetPosition(Around(40.0f) * Vector3(1.0f, 0.0f, 1.0f));
        // Tops at heights of their own: two colliders met at exactly the same fraction may be
        // told apart in another order (the one way the kept list may differ from the walk).
        kerb.AddComponent<BoxCollider>().size =
            Vector3(0.5f, 0.3f, 0.5f) + Vector3(Next() * 4.0f, Next() * 0.5f, Next() * 4.0f);
    }
    GameObject& ground = Object("Ground");
    ground.AddComponent<BoxCollider>().size = {100.0f, 1.0f, 100.0f};
    ground.transform().SetPosition({0.0f, -0.5f, 0.0f});
    GameObject& walker = Object("Walker");
    walker.AddComponent<Rigidbody>().isKinematic = true;
    walker.AddComponent<CapsuleCollider>().radius = 0.4f;
    StepFrames(3);  // the kerbs and the ground settle in the tree at rest

    physics_internal::RestingNear near;
    const Vector3 wheels[] = {
        {-0.8f, 0.0f, 1.3f}, {0.8f, 0.0f, 1.3f}, {-0.8f, 0.0f, -1.3f}, {0.8f, 0.0f, -1.3f}};
    int hits = 0;
    auto castAlong = [&](Vector3 centre, Vector3 step, int steps) {
        for (int s = 0; s < steps; ++s, centre += step) {
            walker.transform().SetPosition(centre + Vector3(0.5f, 0.5f, 0.0f));
            StepFrames(1);
            for (const Vector3& wheel : wheels) {
                const btVector3 from = physics_internal::ToBt(centre + wheel + Vector3(0, 1, 0));
                const btVector3 to = from - btVector3(0.01f * s, 1.6f, 0.0f);
                physics_internal::RayMeeting plain, kept;
                const bool plainMet =
                    physics_internal::CastRay(world, from, to, kAllLayers, nullptr, plain);
                const bool keptMet = physics_internal::CastRayNear(world, from, to, kAllLayers,
                                                                   nullptr, &near, 2.0f, kept);
                SCOPED_TRACE(s);
                ASSERT_EQ(keptMet, plainMet);
                if (!plainMet) continue;
                ++hits;
                EXPECT_EQ(kept.collider, plain.collider);
                EXPECT_EQ(kept.fraction, plain.fraction);
            }
        }
    };
    castAlong({-30.0f, 0.0f, 3.0f}, {1.5f, 0.0f, 0.1f}, 40);  // on across many kept boxes
    // A step put down under the wheels (new, then at rest), then taken away again.
    GameObject& step = Object("Step");
    step.AddComponent<BoxCollider>().size = {6.0f, 0.4f, 6.0f};
    step.transform().SetPosition({0.0f, 0.2f, 3.0f});
    castAlong({0.0f, 0.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, 4);
    runtime.Destroy(step);
    castAlong({0.0f, 0.0f, 3.0f}, {0.05f, 0.0f, 0.0f}, 4);
    EXPECT_GT(hits, 150);
}

}  // namespace
}  // namespace engine
