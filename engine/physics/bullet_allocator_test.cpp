/*
 * Drives the allocator from Bullet's side: blocks are requested through btAlignedAlloc or by a
 * small collision world, never by calling BulletAllocate directly, so the checks hold only once
 * the allocator has been installed. One test follows single blocks, the other a repeated contact.
 * The counts cover the whole program, so both tests compare two snapshots instead of expecting
 * absolute values.
 */
#include "engine/physics/bullet_allocator.h"

#include <cstdint>

#include <gtest/gtest.h>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <LinearMath/btAlignedAllocator.h>

namespace engine::physics_internal {
namespace {

TEST(BulletAllocator, FreedBlocksComeBackAlignedAndLargeOnesBypassTheLists) {
    void* first = btAlignedAlloc(100, 16);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    btAlignedFree(first);
    // Another block of the same size class reuses it.
    void* second = btAlignedAlloc(90, 16);
    // Both requests fall in the 128-byte class, even with Bullet's alignment padding, and a free
    // list hands out the block freed last.
    EXPECT_EQ(second, first);
    btAlignedFree(second);

    const BulletAllocatorCounts before = BulletAllocatorStatistics();
    void* large = btAlignedAlloc(kBulletPooledBytes * 4, 16);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 16, 0u);
    // Writes the last byte, so that a block shorter than requested shows up under
    // AddressSanitizer.
    static_cast<char*>(large)[kBulletPooledBytes * 4 - 1] = 1;
    btAlignedFree(large);
    // At 16384 bytes the request is over the 4096 limit, and BulletAllocate returns before it
    // counts anything.
    EXPECT_EQ(BulletAllocatorStatistics().served, before.served);
}

// A sphere that keeps starting and stopping touching a compound (a character's body and a
// car) makes and drops Bullet's compound algorithm and its lists each time: after the first
// time, their memory comes from the free lists.
TEST(BulletAllocator, TouchingAgainAndAgainTakesNothingNewFromMalloc) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);

    btBoxShape box(btVector3(1, 0.5f, 2));
    btCompoundShape car;
    car.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.5f, 0)), &box);
    car.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 1.2f, 0.5f)), &box);
    btCollisionObject carObject;
    carObject.setCollisionShape(&car);
    world.addCollisionObject(&carObject);

    btSphereShape ball(0.4f);
    btCollisionObject ballObject;
    ballObject.setCollisionShape(&ball);
    world.addCollisionObject(&ballObject);

    // At x = 1.2 the ball reaches in to 0.8, past the box face at 1. At x = 10 the bounds
    // separate, so the pair and its algorithm are dropped.
    auto touchAndLeave = [&] {
        ballObject.setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(1.2f, 0.5f, 0)));
        world.performDiscreteCollisionDetection();
        EXPECT_GT(dispatcher.getNumManifolds(), 0);
        ballObject.setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(10, 0.5f, 0)));
        world.performDiscreteCollisionDetection();
        EXPECT_EQ(world.getPairCache()->getNumOverlappingPairs(), 0);
    };
    touchAndLeave();
    touchAndLeave();
    const BulletAllocatorCounts warm = BulletAllocatorStatistics();
    for (int i = 0; i < 20; ++i) touchAndLeave();
    const BulletAllocatorCounts after = BulletAllocatorStatistics();
    // Without this check, unchanged malloc counts could simply mean that Bullet had requested
    // nothing.
    EXPECT_GT(after.served, warm.served);
    EXPECT_EQ(after.fromMalloc, warm.fromMalloc);

    // The objects are destroyed before the world, whose destructor still visits every object left
    // in it.
    world.removeCollisionObject(&ballObject);
    world.removeCollisionObject(&carObject);
}

}  // namespace
}  // namespace engine::physics_internal
