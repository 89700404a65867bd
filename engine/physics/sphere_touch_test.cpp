/*
 * Checks SphereTouches against Bullet on 3000 generated pairs, then checks which pairs it
 * declines. Each round builds a sphere and one other shape from a seeded generator, asks
 * SphereTouches, and runs the algorithm Bullet's dispatcher picks on the same shapes and poses.
 * DeepestPoint collects that algorithm's distances, and the sign of the smallest is the reference
 * answer.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include "engine/physics/physics_world_internal.h"

namespace engine::physics_internal {
namespace {

// The deepest point Bullet's closest-point algorithm reports for a pair.
struct DeepestPoint : btManifoldResult {
    // Starts huge, so a pair for which the algorithm reports no point at all counts as apart.
    btScalar depth = BT_LARGE_FLOAT;
    DeepestPoint(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b)
        : btManifoldResult(a, b) {}
    // Replaces the base class's handling, which needs a contact manifold; none is set here.
    // Bullet's distances are negative for overlap, so the minimum is the deepest.
    void addContactPoint(const btVector3&, const btVector3&, btScalar d) override {
        depth = std::min(depth, d);
    }
};

// A sphere against a box, a sphere and a capsule (in either order), at random poses near
// touching: the direct answer is the one Bullet's own algorithm for the pair gives, wherever
// Bullet's answer is not within a millimetre of the boundary (GJK stops at its tolerance).
TEST(SphereTouchTest, SphereAgainstBoxSphereAndCapsuleAgreesWithBullet) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDispatcherInfo info;
    // The fixed seed repeats the same cases on each run of a build, so the case number in a
    // failure can be looked up again.
    uint32_t seed = 5;
    // The top 24 bits over 2^24 give 0 up to but not including 1, and 24 bits fit a float exactly:
    // 8388608 gives 0.5.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    auto pose = [&](float spread) {
        btQuaternion rotation(btVector3(next() - 0.5f, next() - 0.5f, next() - 0.5f + 1e-3f),
                              next() * 6.283f);
        // Each coordinate lies within half of spread: 5 gives -2.5 to 2.5.
        return btTransform(rotation,
                           btVector3(next() - 0.5f, next() - 0.5f, next() - 0.5f) * spread);
    };
    int touching = 0, apart = 0;
    for (int i = 0; i < 3000; ++i) {
        btSphereShape sphere(0.1f + next() * 1.5f);
        std::unique_ptr<btCollisionShape> other;
        switch (i % 3) {
            case 0:
                other = std::make_unique<btBoxShape>(
                    btVector3(0.1f + next(), 0.1f + next(), 0.1f + next()));
                break;
            case 1:
                other = std::make_unique<btSphereShape>(0.1f + next());
                break;
            default:
                other = std::make_unique<btCapsuleShape>(0.1f + next() * 0.5f, next() * 2.0f);
                break;
        }
        // Six rounds cover every shape in both orders: 0 to 2 put the sphere first, 3 to 5 put it
        // second.
        const bool sphereFirst = (i / 3) % 2 == 0;
        btCollisionShape& a = sphereFirst ? static_cast<btCollisionShape&>(sphere) : *other;
        btCollisionShape& b = sphereFirst ? *other : static_cast<btCollisionShape&>(sphere);
        const btTransform poseA = pose(5.0f), poseB = pose(5.0f);

        const std::optional<bool> direct = SphereTouches(a, poseA, b, poseB);
        ASSERT_TRUE(direct.has_value()) << i;

        btCollisionObject objectA, objectB;
        objectA.setCollisionShape(&a);
        objectA.setWorldTransform(poseA);
        objectB.setCollisionShape(&b);
        objectB.setWorldTransform(poseB);
        btCollisionObjectWrapper wrapA(nullptr, &a, &objectA, poseA, -1, -1);
        btCollisionObjectWrapper wrapB(nullptr, &b, &objectB, poseB, -1, -1);
        btCollisionAlgorithm* algorithm =
            dispatcher.findAlgorithm(&wrapA, &wrapB, nullptr, BT_CLOSEST_POINT_ALGORITHMS);
        ASSERT_NE(algorithm, nullptr);
        DeepestPoint reference(&wrapA, &wrapB);
        algorithm->processCollision(&wrapA, &wrapB, info, &reference);
        // The dispatcher constructs algorithms in memory it manages, so the destructor is called
        // by hand and the memory handed back; delete would not match.
        algorithm->~btCollisionAlgorithm();
        dispatcher.freeCollisionAlgorithm(algorithm);

        // A depth of 0.0004 is skipped, while -0.002 is compared as touching.
        if (std::abs(reference.depth) < 1e-3f) continue;
        const bool bulletTouches = reference.depth <= 0.0f;
        EXPECT_EQ(*direct, bulletTouches) << "case " << i << ", Bullet's depth " << reference.depth;
        (bulletTouches ? touching : apart)++;
    }
    // Without these counts the test could pass with nearly every case skipped or on one side.
    EXPECT_GT(touching, 100);  // both answers are met often
    EXPECT_GT(apart, 100);
}

// All the shapes sit at the origin, so an empty result means "no answer", not "apart". Box against
// capsule stops at the check for a sphere; the hull pairs get as far as the switch's default, in
// either order.
TEST(SphereTouchTest, PairsWithoutASphereOrWithOtherShapesAreLeftToBullet) {
    btBoxShape box(btVector3(1, 1, 1));
    btCapsuleShape capsule(0.5f, 1.0f);
    btConvexHullShape hull;
    hull.addPoint(btVector3(0, 0, 0));
    hull.addPoint(btVector3(1, 0, 0));
    hull.addPoint(btVector3(0, 1, 0));
    btSphereShape sphere(1.0f);
    const btTransform at = btTransform::getIdentity();
    EXPECT_FALSE(SphereTouches(box, at, capsule, at).has_value());
    EXPECT_FALSE(SphereTouches(sphere, at, hull, at).has_value());
    EXPECT_FALSE(SphereTouches(hull, at, sphere, at).has_value());
}

}  // namespace
}  // namespace engine::physics_internal
