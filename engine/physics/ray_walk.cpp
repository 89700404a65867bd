// Our own ray walk: every ray cast (Raycast, RaycastAll, the wheels' rays) comes here. Boxes,
// spheres and capsules, and compound bodies made only of them, take our exact ray tests; any
// other shape (a mesh, a hull, a compound holding one) takes Bullet's rayTestSingle.
// ray_walk_test.cpp holds the first collider met to the one Bullet's own ray test meets.

#include "engine/physics/ray_walk.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/sphere_collider.h"

namespace engine::physics_internal {

namespace {

// A ray through the broadphase trees of the main world, nearest first: a node beyond the
// closest hit so far is not entered, an object on no layer of the mask is not tested, and
// boxes, spheres and capsules are met by exact ray tests (the first point of the shape along
// the ray). Other shapes (meshes, hulls) go through Bullet's own test.
class RayQuery {
public:
    RayQuery(physics_internal::World& world, RayCallback& callback, const btVector3& from,
             const btVector3& to)
        : world_(world), callback_(callback), from_(from), to_(to) {
        const btVector3 delta = to - from;
        length_ = delta.length();
        const btVector3 unit = delta / length_;
        inverse_ = btVector3(unit.x() == 0 ? BT_LARGE_FLOAT : 1 / unit.x(),
                             unit.y() == 0 ? BT_LARGE_FLOAT : 1 / unit.y(),
                             unit.z() == 0 ? BT_LARGE_FLOAT : 1 / unit.z());
        signs_[0] = inverse_.x() < 0;
        signs_[1] = inverse_.y() < 0;
        signs_[2] = inverse_.z() < 0;
        fromTransform_.setIdentity();
        fromTransform_.setOrigin(from);
        toTransform_.setIdentity();
        toTransform_.setOrigin(to);
    }

    void Run() {
        // The tree of objects at rest first (static geometry settles there): the nearest wall
        // it meets shortens the ray for the tree of moving objects.
        Walk(world_.broadphase.m_sets[1].m_root);
        // Moving objects: when the mask keeps only a few of them (a sight ray leaves the
        // characters' bodies out), those few are tested directly rather than walking the tree.
        const physics_internal::MovingByLayers& moving = world_.MovingObjectsByLayer();
        if (!moving.FewOn(callback_.layerMask)) {
            Walk(world_.broadphase.m_sets[0].m_root);
            return;
        }
        for (const auto& group : moving.groups) {
            if (!(group.layers & callback_.layerMask)) continue;
            for (btBroadphaseProxy* proxy : group.proxies) {
                btScalar entry = 0;
                if (Enters(*static_cast<btDbvtProxy*>(proxy)->leaf, entry)) Test(*proxy);
            }
        }
    }

private:
    void Walk(const btDbvtNode* root) {
        btScalar rootEntry = 0;
        if (!root || !Enters(*root, rootEntry)) return;
        std::vector<physics_internal::World::RayNode>& stack = world_.rayStack;
        stack.clear();
        stack.push_back({root, rootEntry});
        while (!stack.empty()) {
            const auto [node, entry] = stack.back();
            stack.pop_back();
            // The reach may have shrunk since the node was pushed.
            if (!callback_.collectAll && entry >= callback_.m_closestHitFraction * length_)
                continue;
            if (!node->isinternal()) {
                Test(*static_cast<btBroadphaseProxy*>(node->data));
                continue;
            }
            // The nearer child is walked first, so that its hits cut the farther one short.
            btScalar entry0 = 0, entry1 = 0;
            const bool in0 = Enters(*node->childs[0], entry0);
            const bool in1 = Enters(*node->childs[1], entry1);
            if (in0 && in1) {
                if (entry0 <= entry1) {
                    stack.push_back({node->childs[1], entry1});
                    stack.push_back({node->childs[0], entry0});
                } else {
                    stack.push_back({node->childs[0], entry0});
                    stack.push_back({node->childs[1], entry1});
                }
            } else if (in0) {
                stack.push_back({node->childs[0], entry0});
            } else if (in1) {
                stack.push_back({node->childs[1], entry1});
            }
        }
    }

    // Whether the ray, as far as it still reaches, enters the node's box; `entry` is where.
    bool Enters(const btDbvtNode& node, btScalar& entry) const {
        const btVector3 bounds[2] = {node.volume.Mins(), node.volume.Maxs()};
        entry = 0;
        const btScalar reach =
            callback_.collectAll ? length_ : callback_.m_closestHitFraction * length_;
        return btRayAabb2(from_, inverse_, signs_, bounds, entry, 0, reach);
    }

    // The layer as of the last step (or the shape's building), as pairs and triggers see it.
    bool OnMask(const ColliderRecord& record) const {
        return (callback_.layerMask & LayerBit(record.layer)) != 0;
    }

    void Test(btBroadphaseProxy& proxy) {
        if (!callback_.needsCollision(&proxy)) return;
        const auto* object = static_cast<const btCollisionObject*>(proxy.m_clientObject);
        const btCollisionShape* shape = object->getCollisionShape();
        const btTransform& pose = object->getWorldTransform();
        if (object->getUserIndex() == physics_internal::kColliderObject) {
            auto* record = static_cast<ColliderRecord*>(object->getUserPointer());
            if (!OnMask(*record)) return;
            if (!TestShape(*shape, pose, record)) Fallback(*object);
            return;
        }
        if (object->getUserIndex() != physics_internal::kBodyObject) return;
        const auto* body =
            static_cast<const physics_internal::BodyRecord*>(object->getUserPointer());
        if (!body->compound) {
            if (body->solids.empty() || !OnMask(*body->solids.front())) return;
            if (!TestShape(*shape, pose, body->solids.front())) Fallback(*object);
            return;
        }
        bool anyOnMask = false;
        for (const ColliderRecord* solid : body->solids) anyOnMask = anyOnMask || OnMask(*solid);
        if (!anyOnMask) return;
        const btCompoundShape& compound = *body->compound;
        for (int i = 0; i < compound.getNumChildShapes(); ++i) {
            if (!Exact(*compound.getChildShape(i))) {
                Fallback(*object);
                return;
            }
        }
        for (int i = 0;
             i < compound.getNumChildShapes() && i < static_cast<int>(body->solids.size()); ++i) {
            ColliderRecord* child = body->solids[static_cast<size_t>(i)];
            if (OnMask(*child))
                TestShape(*compound.getChildShape(i), pose * compound.getChildTransform(i), child);
        }
    }

    static bool Exact(const btCollisionShape& shape) {
        const int type = shape.getShapeType();
        return type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE ||
               type == CAPSULE_SHAPE_PROXYTYPE;
    }

    // False when the shape has no exact test here.
    bool TestShape(const btCollisionShape& shape, const btTransform& pose, ColliderRecord* record) {
        const btVector3 a = pose.invXform(from_);
        const btVector3 d = pose.invXform(to_) - a;
        btScalar fraction = 0;
        btVector3 normal(0, 0, 0);
        bool hit = false;
        switch (shape.getShapeType()) {
            case BOX_SHAPE_PROXYTYPE:
                hit = RayBox(a, d, static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin(),
                             fraction, normal);
                break;
            case SPHERE_SHAPE_PROXYTYPE:
                hit = RayCapsule(a, d, static_cast<const btSphereShape&>(shape).getRadius(), 1, 0,
                                 fraction, normal);
                break;
            case CAPSULE_SHAPE_PROXYTYPE: {
                const auto& capsule = static_cast<const btCapsuleShape&>(shape);
                hit = RayCapsule(a, d, capsule.getRadius(), capsule.getUpAxis(),
                                 capsule.getHalfHeight(), fraction, normal);
                break;
            }
            default:
                return false;
        }
        if (hit) Report(record, fraction, pose.getBasis() * normal);
        return true;
    }

    void Report(ColliderRecord* record, btScalar fraction, const btVector3& normal) {
        if (!(fraction > 0)) return;  // the ray starts inside: not hit
        if (callback_.collectAll) {
            callback_.found.push_back({record, fraction, normal});
            return;
        }
        // Ties go to the collider registered first, whatever order the trees are walked in.
        const bool nearer =
            fraction < callback_.m_closestHitFraction ||
            (fraction == callback_.m_closestHitFraction && callback_.closest.collider &&
             record->id < callback_.closest.collider->id);
        if (!nearer) return;
        callback_.m_closestHitFraction = fraction;
        callback_.closest = {record, fraction, normal};
    }

    void Fallback(const btCollisionObject& object) {
        btCollisionWorld::rayTestSingle(
            fromTransform_, toTransform_, const_cast<btCollisionObject*>(&object),
            object.getCollisionShape(), object.getWorldTransform(), callback_);
    }

    // The ray a + t d, t in [0, 1], against the box of half extents `half` at the origin.
    static bool RayBox(const btVector3& a, const btVector3& d, const btVector3& half,
                       btScalar& fraction, btVector3& normal) {
        btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
        int enterAxis = -1;
        for (int axis = 0; axis < 3; ++axis) {
            if (d[axis] == 0) {
                if (a[axis] < -half[axis] || a[axis] > half[axis]) return false;
                continue;
            }
            const btScalar inverse = 1 / d[axis];
            btScalar t0 = (-half[axis] - a[axis]) * inverse;
            btScalar t1 = (half[axis] - a[axis]) * inverse;
            if (t0 > t1) std::swap(t0, t1);
            if (t0 > enter) {
                enter = t0;
                enterAxis = axis;
            }
            leave = std::min(leave, t1);
            if (enter > leave) return false;
        }
        if (enterAxis < 0 || enter > 1 || leave < 0) return false;
        fraction = enter;
        normal.setZero();
        normal[enterAxis] = d[enterAxis] > 0 ? -1 : 1;
        return true;
    }

    // The ray a + t d, t in [0, 1], against the capsule of radius `radius` round the segment
    // from -halfHeight to +halfHeight on `axis` (a sphere when halfHeight is 0). The first
    // entry into the union of the side and the two end spheres.
    static bool RayCapsule(const btVector3& a, const btVector3& d, btScalar radius, int axis,
                           btScalar halfHeight, btScalar& fraction, btVector3& normal) {
        const btScalar r2 = radius * radius;
        btScalar best = BT_LARGE_FLOAT;
        auto sphere = [&](btScalar at) {
            btVector3 m = a;
            m[axis] -= at;
            const btScalar qa = d.length2(), qb = m.dot(d), qc = m.length2() - r2;
            if (qc <= 0) {
                best = 0;  // starts inside
                return;
            }
            const btScalar disc = qb * qb - qa * qc;
            if (qa == 0 || disc < 0) return;
            const btScalar t = (-qb - std::sqrt(disc)) / qa;
            if (t >= 0 && t <= 1) best = std::min(best, t);
        };
        sphere(halfHeight);
        if (halfHeight > 0) {
            sphere(-halfHeight);
            const int i = (axis + 1) % 3, j = (axis + 2) % 3;
            const btScalar qa = d[i] * d[i] + d[j] * d[j];
            const btScalar qb = a[i] * d[i] + a[j] * d[j];
            const btScalar qc = a[i] * a[i] + a[j] * a[j] - r2;
            if (qc <= 0 && a[axis] >= -halfHeight && a[axis] <= halfHeight)
                best = 0;  // starts inside
            const btScalar disc = qb * qb - qa * qc;
            if (qa > 0 && disc >= 0 && qc > 0) {
                const btScalar t = (-qb - std::sqrt(disc)) / qa;
                const btScalar along = a[axis] + t * d[axis];
                if (t >= 0 && t <= 1 && along >= -halfHeight && along <= halfHeight)
                    best = std::min(best, t);
            }
        }
        if (best == BT_LARGE_FLOAT) return false;
        fraction = best;
        btVector3 point = a + d * best;
        btVector3 onAxis(0, 0, 0);
        onAxis[axis] = std::clamp(point[axis], -halfHeight, halfHeight);
        normal = point - onAxis;
        if (normal.length2() > 0) normal.normalize();
        return true;
    }

    physics_internal::World& world_;
    RayCallback& callback_;
    btVector3 from_, to_, inverse_;
    unsigned int signs_[3];
    btScalar length_ = 0;
    btTransform fromTransform_, toTransform_;
};

}  // namespace

void WalkRay(World& world, RayCallback& callback, const btVector3& from, const btVector3& to) {
    RayQuery(world, callback, from, to).Run();
}

}  // namespace engine::physics_internal
