// Our own answer to a trigger's pair test when one side is a sphere and the other a box, a
// sphere or a capsule; every other pair (and every pair inside Bullet's own contactTest) takes
// Bullet's closest-point algorithm. The trigger equivalence test in compound_children_test.cpp
// holds the pairs found to the ones Bullet's own contact tests find.

#include "engine/physics/physics_world.h"

#include <optional>

#include "engine/physics/physics_world_internal.h"

namespace engine::physics_internal {

// Whether a sphere touches a box, a sphere or a capsule, answered directly where Bullet's
// algorithm for the pair would run GJK and EPA: the same shapes as Bullet sees them (a core
// with its margin round it: a point, a box shrunk by its margin, a segment), touching when
// the cores are no farther apart than the two margins. Empty for other pairs.
std::optional<bool> SphereTouches(const btCollisionShape& a, const btTransform& poseA,
                                  const btCollisionShape& b, const btTransform& poseB) {
    const bool aIsSphere = a.getShapeType() == SPHERE_SHAPE_PROXYTYPE;
    if (!aIsSphere && b.getShapeType() != SPHERE_SHAPE_PROXYTYPE) return std::nullopt;
    const auto& sphere = static_cast<const btSphereShape&>(aIsSphere ? a : b);
    const btCollisionShape& other = aIsSphere ? b : a;
    const btTransform& otherPose = aIsSphere ? poseB : poseA;
    // The sphere's centre in the other shape's frame.
    const btVector3 centre = otherPose.invXform((aIsSphere ? poseA : poseB).getOrigin());
    const btScalar reach = sphere.getRadius();
    switch (other.getShapeType()) {
        case SPHERE_SHAPE_PROXYTYPE: {
            const btScalar sum = reach + static_cast<const btSphereShape&>(other).getRadius();
            return centre.length2() <= sum * sum;
        }
        case BOX_SHAPE_PROXYTYPE: {
            const auto& box = static_cast<const btBoxShape&>(other);
            const btVector3 core = box.getHalfExtentsWithoutMargin();
            const btVector3 nearest(btClamped(centre.x(), -core.x(), core.x()),
                                    btClamped(centre.y(), -core.y(), core.y()),
                                    btClamped(centre.z(), -core.z(), core.z()));
            const btScalar sum = reach + box.getMargin();
            return (centre - nearest).length2() <= sum * sum;
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& capsule = static_cast<const btCapsuleShape&>(other);
            const int axis = capsule.getUpAxis();
            btVector3 nearest(0, 0, 0);
            nearest[axis] =
                btClamped(centre[axis], -capsule.getHalfHeight(), capsule.getHalfHeight());
            const btScalar sum = reach + capsule.getRadius();
            return (centre - nearest).length2() <= sum * sum;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace engine::physics_internal
