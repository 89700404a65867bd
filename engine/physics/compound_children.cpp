// Our own test of a compound body's children against a trigger, for the compound bodies a
// trigger meets in the main world's broadphase; a trigger's test against the other triggers
// through Bullet's contactTest leaves compounds to Bullet's compound test.
// compound_children_test.cpp holds the pairs found to the ones Bullet's own contact tests find.

#include "engine/physics/physics_world.h"

#include <algorithm>
#include <optional>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <LinearMath/btAabbUtil2.h>

#include "engine/physics/physics_world_internal.h"

namespace engine::physics_internal {

// The children of a compound body that a trigger touches, found as Bullet's compound test
// finds them for a contact test (the same bounds tests, with or without the compound's tree of
// children, then the same pair test of the child against the trigger), without the lists that
// test makes and frees at every query.
void TestCompoundChildren(World& world, OverlapCollector& collector, BodyRecord& body) {
    const ColliderRecord& self = collector.self;
    if (self.body == &body) return;  // one body does not touch itself
    const btCollisionObject& trigger = *self.object;
    const btCollisionObject& bodyObject = *body.body;
    const btCompoundShape& compound = *body.compound;
    const btTransform& bodyPose = bodyObject.getWorldTransform();
    btCollisionObjectWrapper triggerWrap(nullptr, trigger.getCollisionShape(), &trigger,
                                         trigger.getWorldTransform(), -1, -1);
    btCollisionObjectWrapper bodyWrap(nullptr, &compound, &bodyObject, bodyPose, -1, -1);
    btVector3 triggerMin, triggerMax, inBodyMin(0, 0, 0), inBodyMax(0, 0, 0);
    trigger.getCollisionShape()->getAabb(trigger.getWorldTransform(), triggerMin, triggerMax);
    const bool tree = compound.getDynamicAabbTree() != nullptr;
    if (tree) {
        trigger.getCollisionShape()->getAabb(bodyPose.inverse() * trigger.getWorldTransform(),
                                             inBodyMin, inBodyMax);
    }
    const int children =
        std::min(compound.getNumChildShapes(), static_cast<int>(body.solids.size()));
    for (int i = 0; i < children; ++i) {
        ColliderRecord& child = *body.solids[static_cast<size_t>(i)];
        if (!collector.Pairs(child)) continue;
        const btCollisionShape* shape = compound.getChildShape(i);
        const btTransform& childPose = compound.getChildTransform(i);
        btVector3 childMin, childMax;
        if (tree) {  // Bullet's test walks the compound's tree of children first
            shape->getAabb(childPose, childMin, childMax);
            if (!TestAabbAgainstAabb2(childMin, childMax, inBodyMin, inBodyMax)) continue;
        }
        const btTransform childWorld = bodyPose * childPose;
        shape->getAabb(childWorld, childMin, childMax);
        if (!TestAabbAgainstAabb2(childMin, childMax, triggerMin, triggerMax)) continue;
        if (const std::optional<bool> touches = SphereTouches(
                *shape, childWorld, *trigger.getCollisionShape(), trigger.getWorldTransform())) {
            if (*touches) collector.found.push_back(&child);
            continue;
        }
        btCollisionObjectWrapper childWrap(&bodyWrap, shape, &bodyObject, childWorld, -1, i);
        btCollisionAlgorithm* algorithm = world.dispatcher.findAlgorithm(
            &childWrap, &triggerWrap, nullptr, BT_CONTACT_POINT_ALGORITHMS);
        if (!algorithm) continue;
        TouchResult result(&triggerWrap, &childWrap);
        result.setShapeIdentifiersB(-1, i);
        algorithm->processCollision(&childWrap, &triggerWrap, world.dynamics.getDispatchInfo(),
                                    &result);
        algorithm->~btCollisionAlgorithm();
        world.dispatcher.freeCollisionAlgorithm(algorithm);
        if (result.touching) collector.found.push_back(&child);
    }
}

}  // namespace engine::physics_internal
