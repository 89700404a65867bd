/*
 * Advances the physics world by fixed steps and answers spatial queries: ray casts, sphere sweeps,
 * sphere overlaps and the triangles of static geometry. The public queries first bring the world's
 * structure up to date, then gather collider records in a callback and turn them into results.
 * Rays use their own tree walk with exact tests for simple shapes and hand other shapes to Bullet;
 * both routes write to one RayCallback, whose closest fraction shortens the rest of the search.
 * Lists of hits are sorted by fraction and then by record id, so their order does not depend on
 * the traversal.
 */
#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/core/runtime.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/sphere_collider.h"

namespace engine {

using physics_internal::ColliderRecord;
using physics_internal::FromBt;
using physics_internal::ToBt;

namespace {

// Rays longer than this are cut to it, so that an "infinite" ray stays a finite segment.
constexpr float kLongestRay = 1.0e5f;

// Turns an origin, direction and distance into a finite segment. The direction is normalised, so
// its length does not matter: (0,0,2) with a distance of 10 ends 10 m away. On false the outputs
// are left unset.
bool RaySegment(const Vector3& origin, const Vector3& direction, float maxDistance, btVector3& from,
                btVector3& to, float& length) {
    const float magnitude = glm::length(direction);
    // The comparisons are negated so that NaN, which fails every comparison, is refused along with
    // zero directions and distances that are zero or negative.
    if (!(magnitude > 1e-12f) || !std::isfinite(magnitude) || !(maxDistance > 0.0f)) return false;
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
        return false;
    length = std::min(maxDistance, kLongestRay);
    from = ToBt(origin);
    to = ToBt(origin + direction / magnitude * length);
    return true;
}

// Receives hits from the exact tests and from Bullet alike. When looking for the nearest hit,
// `closest` and m_closestHitFraction must change together, because the fraction is what cuts the
// ray short. When collecting all, the fraction stays as it is and hits go to `found`.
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
        // Makes Bullet skip triangles met from behind, which is why the winding of a mesh decides
        // the side it can be hit from.
        m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Filters by collision object, so ignoring a body leaves out all the colliders on it. The
        // base call keeps Bullet's group and mask filter in force.
        return proxy->m_clientObject != ignored && RayResultCallback::needsCollision(proxy);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result,
                             bool normalInWorldSpace) override {
        // Bullet gives the index of the part that was hit when it has shape information; -1 stands
        // for none.
        const int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRecord* record = world.ColliderOf(result.m_collisionObject, child);
        // Returning the unchanged fraction leaves the ray at its present length, so a collider off
        // the mask does not hide one behind it.
        if (!record || !(layerMask & LayerBit(record->layer))) return m_closestHitFraction;
        // A local normal is turned by the rotation alone, since the translation of a pose means
        // nothing to a direction.
        btVector3 normal = normalInWorldSpace
                               ? result.m_hitNormalLocal
                               : result.m_collisionObject->getWorldTransform().getBasis() *
                                     result.m_hitNormalLocal;
        if (normal.length2() > 0) normal.normalize();
        if (collectAll) {
            found.push_back({record, result.m_hitFraction, normal});
            // The unchanged fraction tells Bullet to go on reporting hits farther along the ray.
            return m_closestHitFraction;
        }
        // No comparison is needed here, because Bullet reports a ray hit when it is nearer than
        // m_closestHitFraction, so the latest one is also the nearest.
        m_collisionObject = result.m_collisionObject;
        m_closestHitFraction = result.m_hitFraction;
        closest = {record, result.m_hitFraction, normal};
        return result.m_hitFraction;
    }
};

// A ray through the broadphase trees of the main world, nearest first: a node beyond the
// closest hit so far is not entered, an object on no layer of the mask is not tested, and
// boxes, spheres and capsules are met by exact ray tests (the first point of the shape along
// the ray). Other shapes (meshes, hulls) go through Bullet's own test.
class RayQuery {
public:
    // The two ends must differ, because the difference is divided by its length. CastRay checks
    // this itself, and the public casts get their ends from RaySegment, which refuses a zero
    // direction or distance.
    RayQuery(physics_internal::World& world, RayCallback& callback, const btVector3& from,
             const btVector3& to)
        : world_(world), callback_(callback), from_(from), to_(to) {
        const btVector3 delta = to - from;
        length_ = delta.length();
        const btVector3 unit = delta / length_;
        // Uses the unit direction, so the box tests measure in metres and not in fractions of the
        // ray. A zero component gets a very large value in place of a division by zero.
        inverse_ = btVector3(unit.x() == 0 ? BT_LARGE_FLOAT : 1 / unit.x(),
                             unit.y() == 0 ? BT_LARGE_FLOAT : 1 / unit.y(),
                             unit.z() == 0 ? BT_LARGE_FLOAT : 1 / unit.z());
        // Each sign indexes the {min, max} pair of a box to find the side met first: a ray going
        // towards -x has sign 1 and meets the max side.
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
            // One shared layer is enough to look into a group; Test then checks the layer of each
            // collider.
            if (!(group.layers & callback_.layerMask)) continue;
            for (btBroadphaseProxy* proxy : group.proxies) {
                btScalar entry = 0;
                // The box is checked against the present reach, so a hit on an earlier proxy can
                // spare this one its shape test.
                if (Enters(*static_cast<btDbvtProxy*>(proxy)->leaf, entry)) Test(*proxy);
            }
        }
    }

private:
    // Walks one tree depth first, using an explicit stack instead of recursion. Leaves go to Test,
    // whose hits shorten the reach for the nodes still waiting.
    void Walk(const btDbvtNode* root) {
        btScalar rootEntry = 0;
        if (!root || !Enters(*root, rootEntry)) return;
        // The stack belongs to the world, so its memory is reused from ray to ray. For the same
        // reason no second walk on this world may start while one is running.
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
                // The last entry pushed is popped first, so the nearer child goes on last. With
                // entries at 3 m and 8 m, the 3 m child is walked first, and a hit at 5 m there
                // lets the other be dropped when it is popped.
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
        // The closest hit is kept as a fraction and the box test works in metres, hence the
        // product: a hit at 0.25 of a 100 m ray leaves a reach of 25 m. Collecting all keeps the
        // full length.
        const btScalar reach =
            callback_.collectAll ? length_ : callback_.m_closestHitFraction * length_;
        return btRayAabb2(from_, inverse_, signs_, bounds, entry, 0, reach);
    }

    // The layer as of the last step (or the shape's building), as pairs and triggers see it.
    bool OnMask(const ColliderRecord& record) const {
        return (callback_.layerMask & LayerBit(record.layer)) != 0;
    }

    // Sends one object to the exact tests or to Bullet, after checking the layers. Which record
    // type the user pointer holds depends on the user index, so the index has to be checked before
    // each cast.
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
            // Without a compound the body's shape is attributed to its first solid collider; a
            // body with no solids has nothing to hit.
            if (body->solids.empty() || !OnMask(*body->solids.front())) return;
            if (!TestShape(*shape, pose, body->solids.front())) Fallback(*object);
            return;
        }
        bool anyOnMask = false;
        // One collider on the mask is enough to go on; the others are sorted out child by child.
        for (const ColliderRecord* solid : body->solids) anyOnMask = anyOnMask || OnMask(*solid);
        if (!anyOnMask) return;
        const btCompoundShape& compound = *body->compound;
        // A single child without an exact test sends the whole object to Bullet. Deciding this
        // before testing any child keeps the others from being reported twice, once by each route.
        for (int i = 0; i < compound.getNumChildShapes(); ++i) {
            if (!Exact(*compound.getChildShape(i))) {
                Fallback(*object);
                return;
            }
        }
        for (int i = 0;
             i < compound.getNumChildShapes() && i < static_cast<int>(body->solids.size()); ++i) {
            // Child i of the compound is taken to be solid i, so the two lists must be kept in the
            // same order.
            ColliderRecord* child = body->solids[static_cast<size_t>(i)];
            if (OnMask(*child))
                TestShape(*compound.getChildShape(i), pose * compound.getChildTransform(i), child);
        }
    }

    // Has to list the same types as the switch in TestShape. The compound loop ignores that
    // method's result, so a type accepted here but missing there would be passed over without a
    // test.
    static bool Exact(const btCollisionShape& shape) {
        const int type = shape.getShapeType();
        return type == BOX_SHAPE_PROXYTYPE || type == SPHERE_SHAPE_PROXYTYPE ||
               type == CAPSULE_SHAPE_PROXYTYPE;
    }

    // False when the shape has no exact test here.
    bool TestShape(const btCollisionShape& shape, const btTransform& pose, ColliderRecord* record) {
        // Brings the ray into the shape's frame, where the shape sits at the origin along its own
        // axes. The pose is rigid, so a fraction found there is also the fraction along the world
        // ray.
        const btVector3 a = pose.invXform(from_);
        const btVector3 d = pose.invXform(to_) - a;
        btScalar fraction = 0;
        btVector3 normal(0, 0, 0);
        bool hit = false;
        switch (shape.getShapeType()) {
            case BOX_SHAPE_PROXYTYPE:
                // Bullet stores a box's half extents reduced by its collision margin; this getter
                // adds the margin back to give the full box.
                hit = RayBox(a, d, static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin(),
                             fraction, normal);
                break;
            case SPHERE_SHAPE_PROXYTYPE:
                // A sphere is a capsule of half height 0, so the axis passed here makes no
                // difference.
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
        // The normal was found in the shape's frame and is rotated back to world space. The result
        // true means that the shape was tested, not that it was hit.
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
        // Shrinks the reach that Enters and Walk compare against, so nodes beyond this hit are
        // skipped from now on.
        callback_.m_closestHitFraction = fraction;
        callback_.closest = {record, fraction, normal};
    }

    // Hits come back through RayCallback::addSingleResult, so they obey the same layer mask and
    // shorten the same ray as the exact tests.
    void Fallback(const btCollisionObject& object) {
        btCollisionWorld::rayTestSingle(
            fromTransform_, toTransform_, const_cast<btCollisionObject*>(&object),
            object.getCollisionShape(), object.getWorldTransform(), callback_);
    }

    // The ray a + t d, t in [0, 1], against the box of half extents `half` at the origin.
    static bool RayBox(const btVector3& a, const btVector3& d, const btVector3& half,
                       btScalar& fraction, btVector3& normal) {
        // Intersects the spans in which the ray lies between each pair of faces. From (-5,0,0)
        // along (10,0,0) against half extents of 1, x gives 0.4 to 0.6 while y and z do not
        // restrict it, so the hit is at 0.4 with normal -x.
        btScalar enter = -BT_LARGE_FLOAT, leave = BT_LARGE_FLOAT;
        int enterAxis = -1;
        for (int axis = 0; axis < 3; ++axis) {
            // A ray parallel to these faces either stays between them or misses the box; skipping
            // the axis also avoids dividing by zero.
            if (d[axis] == 0) {
                if (a[axis] < -half[axis] || a[axis] > half[axis]) return false;
                continue;
            }
            const btScalar inverse = 1 / d[axis];
            btScalar t0 = (-half[axis] - a[axis]) * inverse;
            btScalar t1 = (half[axis] - a[axis]) * inverse;
            // For a negative direction the far face comes out first, so the two are put in order
            // of travel.
            if (t0 > t1) std::swap(t0, t1);
            if (t0 > enter) {
                enter = t0;
                enterAxis = axis;
            }
            leave = std::min(leave, t1);
            if (enter > leave) return false;
        }
        // Rejects a ray with no direction, a box beyond the end and a box behind the start. A
        // start inside gives a negative `enter`, which passes here and is refused by Report.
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
        // Solves qa t² + 2 qb t + qc = 0 for a sphere at `at` on the axis; keeping the 2 outside
        // qb removes the usual factors 4 and 2. From 5 m away with a 10 m ray and radius 1, the
        // values are 100, -50 and 24, the discriminant is 100 and t is 0.4.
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
            // The other two axes, in which the side is a circle: for axis 1 they are 2 and 0.
            const int i = (axis + 1) % 3, j = (axis + 2) % 3;
            const btScalar qa = d[i] * d[i] + d[j] * d[j];
            const btScalar qb = a[i] * d[i] + a[j] * d[j];
            const btScalar qc = a[i] * a[i] + a[j] * a[j] - r2;
            if (qc <= 0 && a[axis] >= -halfHeight && a[axis] <= halfHeight)
                best = 0;  // starts inside
            const btScalar disc = qb * qb - qa * qc;
            // A ray along the axis has qa 0 and can enter through the end spheres alone. The same
            // holds for a start within the endless cylinder but past its ends, which qc > 0 leaves
            // out.
            if (qa > 0 && disc >= 0 && qc > 0) {
                const btScalar t = (-qb - std::sqrt(disc)) / qa;
                // The cylinder solved for has no ends, so a hit counts when it lies between the
                // two sphere centres; beyond them the spheres decide.
                const btScalar along = a[axis] + t * d[axis];
                if (t >= 0 && t <= 1 && along >= -halfHeight && along <= halfHeight)
                    best = std::min(best, t);
            }
        }
        if (best == BT_LARGE_FLOAT) return false;
        fraction = best;
        btVector3 point = a + d * best;
        btVector3 onAxis(0, 0, 0);
        // The normal points away from the nearest point of the inner segment. With a half height
        // of 1, a hit at 1.5 along the axis is measured from 1, the centre of the cap.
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

// Converts a record into the public result. The fraction gives both the point between the ends and
// the distance in metres: 0.25 of a 40 m ray is 10 m.
void FillHit(RaycastHit& hit, const RayCallback::Found& found, const btVector3& from,
             const btVector3& to, float length) {
    Collider& collider = *found.collider->collider;
    hit.point = FromBt(from.lerp(to, found.fraction));
    hit.normal = FromBt(found.normal);
    hit.distance = found.fraction * length;
    hit.collider = Ref<Collider>(collider);
    hit.gameObject = Ref<GameObject>(collider.gameObject());
    hit.rigidbody = Ref<Rigidbody>(collider.attachedRigidbody());
}

// Gathers every hit of a moving sphere on the masked layers. Objects are filtered as a whole
// first, and colliders one by one when a hit arrives.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    const physics_internal::World& world;
    int layerMask;
    struct Found {
        ColliderRecord* collider;
        btScalar fraction;
        btVector3 normal;
        btVector3 point;
    };
    std::vector<Found> found;

    SweepCallback(const physics_internal::World& w, int mask) : world(w), layerMask(mask) {}

    // An object whose layer (or whose body's one layer) the mask leaves out is not swept at
    // all: a sweep that starts inside a body it ignores would otherwise pay for the
    // penetration test.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ConvexResultCallback::needsCollision(proxy)) return false;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Colliders on different layers share this object, so no single layer can rule it out;
        // addSingleResult then checks the collider that was hit.
        if (!object || object->getUserIndex2() == physics_internal::kLayersDiffer) return true;
        return (layerMask & LayerBit(object->getUserIndex2())) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result,
                             bool normalInWorldSpace) override {
        const int child = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        ColliderRecord* record = world.ColliderOf(result.m_hitCollisionObject, child);
        if (!record || !(layerMask & LayerBit(record->layer))) return m_closestHitFraction;
        btVector3 normal = normalInWorldSpace
                               ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                     result.m_hitNormalLocal;
        if (normal.length2() > 0) normal.normalize();
        found.push_back({record, result.m_hitFraction, normal, result.m_hitPointLocal});
        return m_closestHitFraction;  // keep every hit
    }
};

// Gathers the colliders that touch a probe object. Each contact point adds an entry, so one
// collider may appear several times until the caller removes the repeats.
struct SphereCollector : btCollisionWorld::ContactResultCallback {
    const physics_internal::World& world;
    const btCollisionObject& probe;
    int layerMask;
    std::vector<ColliderRecord*> found;
    SphereCollector(const physics_internal::World& w, const btCollisionObject& p, int mask)
        : world(w), probe(p), layerMask(mask) {}
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int,
                             int indexA, const btCollisionObjectWrapper* b, int,
                             int indexB) override {
        // Bullet may also report points that are still a small gap apart. A positive distance is
        // such a gap; zero counts as touching.
        if (point.getDistance() > 0.0f) return 0;
        // The probe may be either side of the pair, so the collider and its part index are both
        // taken from the opposite side.
        const bool probeIsA = a->getCollisionObject() == &probe;
        ColliderRecord* record =
            world.ColliderOf(probeIsA ? b->getCollisionObject() : a->getCollisionObject(),
                             probeIsA ? indexB : indexA);
        // The layer is read from the game object at the time of the query, whereas rays go by the
        // layer kept in the record.
        if (record && (layerMask & LayerBit(record->collider->gameObject().layer)))
            found.push_back(record);
        return 0;
    }
};

// Appends a unit cube transformed by `toWorld`, whose scale therefore holds full edge lengths, not
// half extents.
void AddBox(std::vector<Vector3>& vertices, std::vector<uint32_t>& indices,
            const glm::mat4& toWorld) {
    // Indices count from the vertices already present, so several shapes can share the same two
    // lists.
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the corner number choose the sign of x, y and z: corner 5 is (0.5,
        // -0.5, 0.5).
        const Vector4 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f,
                             1.0f);
        vertices.push_back(Vector3(toWorld * corner));
    }
    // Two triangles per side, wound so that (b - a) x (c - a) points out of the cube: 0, 2, 1
    // gives -z. Renumbering the corners above would break this.
    static constexpr uint32_t kFaces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6},
                                               {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7},
                                               {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& face : kFaces) {
        for (uint32_t corner : face) indices.push_back(base + corner);
    }
}

}  // namespace

Physics::Physics(Runtime& runtime) : world_(std::make_unique<physics_internal::World>(runtime)) {}

// Defaulted here, where World is a complete type, as unique_ptr needs that to delete it.
Physics::~Physics() = default;

// The order matters. Poses go in before the simulation and results are written back after it;
// attached triggers are placed before overlaps are searched. Events are dispatched last, when both
// lists are complete.
void Physics::OnFixedStep() {
    physics_internal::World& w = *world_;
    w.SyncPoses();
    w.Step(w.runtime.time.fixedDeltaTime);
    w.WriteBack();
    w.PlaceAttachedTriggers();
    w.FindOverlaps(w.foundOverlaps);
    w.FindContacts(w.foundContacts);
    w.Dispatch(w.foundOverlaps, w.foundContacts);
}

Vector3 Physics::gravity() const {
    return world_->gravity;
}

// Gravity is held twice, in the world record that gravity() reads and in Bullet's dynamics world,
// so both have to be set together.
void Physics::SetGravity(const Vector3& g) {
    world_->gravity = g;
    world_->dynamics.setGravity(ToBt(g));
}

namespace physics_internal {

// Finds the nearest hit for a segment already in Bullet's types. It does not call SyncStructure,
// so pending collider changes are the caller's concern, and `meeting` is written on success alone.
bool CastRay(World& world, const btVector3& from, const btVector3& to, int layerMask,
             const btCollisionObject* ignored, RayMeeting& meeting) {
    // Ends that nearly coincide are refused, since RayQuery divides by the segment's length.
    if (!(from - to).fuzzyZero()) {
        RayCallback callback(world, layerMask, false);
        callback.ignored = ignored;
        RayQuery(world, callback, from, to).Run();
        if (callback.closest.collider) {
            meeting = {callback.closest.collider, callback.closest.fraction,
                       callback.closest.normal};
            return true;
        }
    }
    return false;
}

}  // namespace physics_internal

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                      float maxDistance, int layerMask) {
    // Cleared before the input checks, so a refused ray or a miss does not leave the hit of an
    // earlier call.
    hit.Clear();
    btVector3 from, to;
    float length = 0.0f;
    if (!RaySegment(origin, direction, maxDistance, from, to, length)) return false;
    // Applies pending changes to colliders before the trees are walked, so the ray meets their
    // present shapes.
    world_->SyncStructure();
    RayCallback callback(*world_, layerMask, false);
    RayQuery(*world_, callback, from, to).Run();
    if (!callback.closest.collider) return false;
    FillHit(hit, callback.closest, from, to, length);
    return true;
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance,
                      int layerMask) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask);
}

std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction,
                                            float maxDistance, int layerMask) {
    std::vector<RaycastHit> hits;
    btVector3 from, to;
    float length = 0.0f;
    if (!RaySegment(origin, direction, maxDistance, from, to, length)) return hits;
    world_->SyncStructure();
    // Collecting all turns off the shortening of the ray, so this visits more of the trees than a
    // nearest-hit cast. Nothing merges several entries for one collider.
    RayCallback callback(*world_, layerMask, true);
    RayQuery(*world_, callback, from, to).Run();
    std::stable_sort(callback.found.begin(), callback.found.end(),
                     [](const auto& a, const auto& b) {
                         if (a.fraction != b.fraction) return a.fraction < b.fraction;
                         return a.collider->id < b.collider->id;
                     });
    for (const auto& found : callback.found) {
        FillHit(hits.emplace_back(), found, from, to, length);
    }
    return hits;
}

std::vector<RaycastHit> Physics::SphereCastAll(const Vector3& origin, float radius,
                                               const Vector3& direction, float maxDistance,
                                               int layerMask) {
    std::vector<RaycastHit> hits;
    btVector3 from, to;
    float length = 0.0f;
    if (!RaySegment(origin, direction, maxDistance, from, to, length)) return hits;
    world_->SyncStructure();
    // A zero or negative radius is raised to 1 mm, so the sweep still has a volume.
    btSphereShape sphere(std::max(1e-3f, radius));
    SweepCallback callback(*world_, layerMask);
    world_->dynamics.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                     btTransform(btQuaternion::getIdentity(), to), callback);
    std::stable_sort(callback.found.begin(), callback.found.end(),
                     [](const auto& a, const auto& b) {
                         if (a.fraction != b.fraction) return a.fraction < b.fraction;
                         return a.collider->id < b.collider->id;
                     });
    for (const auto& found : callback.found) {
        RaycastHit& hit = hits.emplace_back();
        Collider& collider = *found.collider->collider;
        hit.point = FromBt(found.point);
        hit.normal = FromBt(found.normal);
        // This is how far the sphere's centre has travelled at contact, not the distance from the
        // origin to the contact point.
        hit.distance = found.fraction * length;
        hit.collider = Ref<Collider>(collider);
        hit.gameObject = Ref<GameObject>(collider.gameObject());
        hit.rigidbody = Ref<Rigidbody>(collider.attachedRigidbody());
    }
    return hits;
}

// Returns each touching collider once, in order of record id. The probe exists for the length of
// the call and is not added to either world.
std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, int layerMask) {
    world_->SyncStructure();
    btSphereShape sphere(std::max(0.0f, radius));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    SphereCollector collector(*world_, probe, layerMask);
    world_->dynamics.contactTest(&probe, collector);
    // Triggers are kept in a separate collision world, so the sphere is tested in both and the
    // result mixes solid colliders and triggers.
    world_->triggers.contactTest(&probe, collector);
    std::sort(collector.found.begin(), collector.found.end(),
              [](const ColliderRecord* a, const ColliderRecord* b) { return a->id < b->id; });
    // std::unique drops neighbouring repeats alone, so the sort by id has to come first.
    collector.found.erase(std::unique(collector.found.begin(), collector.found.end()),
                          collector.found.end());
    std::vector<Collider*> colliders;
    for (ColliderRecord* record : collector.found) colliders.push_back(record->collider);
    return colliders;
}

// Runs the pose steps of OnFixedStep without simulating. The triggers come second, as they do
// there.
void Physics::SyncTransforms() {
    world_->SyncPoses();
    world_->PlaceAttachedTriggers();
}

// Appends world-space triangles and leaves earlier content of both lists in place. Colliders on a
// body are skipped because they can move, and triggers because they block nothing.
void Physics::CollectStaticGeometry(std::vector<Vector3>& vertices,
                                    std::vector<uint32_t>& indices) {
    world_->SyncStructure();
    for (const auto& record : world_->colliders) {
        Collider& collider = *record->collider;
        if (record->body || collider.isTrigger || !physics_internal::Participates(collider))
            continue;
        const Transform& t = collider.transform();
        const glm::mat4 toWorld = t.localToWorldMatrix();
        // The offset is applied inside the object's frame, so the object's scale and rotation act
        // on the centre too.
        const glm::mat4 atCenter = glm::translate(toWorld, collider.center);
        switch (collider.shapeType()) {
            case ColliderShape::Box:
                AddBox(vertices, indices,
                       glm::scale(atCenter, static_cast<BoxCollider&>(collider).size));
                break;
            case ColliderShape::Sphere:
                // A sphere is represented by the cube around it, with edges of twice the radius.
                AddBox(vertices, indices,
                       glm::scale(atCenter,
                                  Vector3(2.0f * static_cast<SphereCollider&>(collider).radius)));
                break;
            case ColliderShape::Capsule: {
                const auto& capsule = static_cast<CapsuleCollider&>(collider);
                Vector3 size(2.0f * capsule.radius);
                // A capsule becomes its enclosing box. Radius 0.5 and height 2 along y give 1 x 2
                // x 1, while a height of 0.6 is raised to the diameter and gives a cube of 1.
                size[std::clamp(capsule.direction, 0, 2)] =
                    std::max(capsule.height, 2.0f * capsule.radius);
                AddBox(vertices, indices, glm::scale(atCenter, size));
                break;
            }
            case ColliderShape::Mesh: {
                auto& mesh = static_cast<MeshCollider&>(collider);
                std::vector<Vector3> meshVertices = mesh.vertices;
                std::vector<int> triangles = mesh.triangles;
                // For a named shape the copied arrays are replaced by the built-in mesh; an
                // unknown name adds nothing.
                if (!mesh.shape.empty() &&
                    !MeshCollider::BuiltInMesh(mesh.shape, meshVertices, triangles))
                    break;
                // Checked before anything is appended, so a faulty mesh leaves both lists as they
                // were and the index casts below see valid, non-negative values.
                if (!MeshCollider::CheckMesh(meshVertices, triangles).empty()) break;
                const uint32_t base = static_cast<uint32_t>(vertices.size());
                for (const Vector3& v : meshVertices)
                    vertices.push_back(Vector3(atCenter * Vector4(v, 1.0f)));
                for (int index : triangles) indices.push_back(base + static_cast<uint32_t>(index));
                break;
            }
        }
    }
}

size_t Physics::bodyCount() const {
    return world_->bodies.size();
}
size_t Physics::colliderCount() const {
    return world_->colliders.size();
}

}  // namespace engine
