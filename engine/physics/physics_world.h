#pragma once
// The Bullet side of Physics. Only engine/physics and engine/vehicles include this header;
// game code sees the engine types of physics.h, rigidbody.h and the collider headers.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"

namespace engine {
class Runtime;
class Transform;
}  // namespace engine

namespace engine::physics_internal {

inline btVector3 ToBt(const Vector3& v) {
    return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const Quaternion& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
    return Quaternion(q.w(), q.x(), q.y(), q.z());
}

// What a collision object in a Bullet world stands for (its user index). Its second and
// third user indices hold the layer and excluded layers of its collider (or of all its body's
// solid colliders; kLayersDiffer when they differ).
enum ObjectKind : int { kColliderObject = 1, kBodyObject = 2 };
inline constexpr int kLayersDiffer = -2147483647 - 1;

// Everything that decides a collider's Bullet shape; a change rebuilds the shape.
struct ShapeKey {
    ColliderShape type = ColliderShape::Box;
    bool trigger = false;
    bool onBody = false;
    Vector3 center{0.0f};
    Vector3 size{0.0f};
    Vector3 scale{1.0f};
    float radius = 0.0f;
    float height = 0.0f;
    int direction = 1;
    const void* meshSource = nullptr;
    size_t meshVertices = 0;
    size_t meshTriangles = 0;
    std::string meshName;
    bool operator==(const ShapeKey&) const = default;
};

struct BodyRecord;
struct World;

// A body's compound shape whose bounds (in the body's frame) may be kept wider than its
// children: an animated body's children move a little every step, and recalculating its
// bounds from every child each time one moves cost as much as placing them.
class KeptBoundsCompound final : public btCompoundShape {
public:
    using btCompoundShape::btCompoundShape;
    // How far the bounds are widened on every side when a child left them.
    static constexpr btScalar kMargin = 0.1f;
    // Recalculates the bounds from every child, then widens them by kMargin.
    void RecalculateWidened() {
        recalculateLocalAabb();
        m_localAabbMin -= btVector3(kMargin, kMargin, kMargin);
        m_localAabbMax += btVector3(kMargin, kMargin, kMargin);
    }
    // Whether a box round `centre` of half size `extent` lies inside the bounds.
    bool Holds(const btVector3& centre, const btVector3& extent) const {
        const btVector3 lo = centre - extent, hi = centre + extent;
        return lo.x() >= m_localAabbMin.x() && lo.y() >= m_localAabbMin.y() &&
               lo.z() >= m_localAabbMin.z() && hi.x() <= m_localAabbMax.x() &&
               hi.y() <= m_localAabbMax.y() && hi.z() <= m_localAabbMax.z();
    }
    const btVector3& boundsMin() const { return m_localAabbMin; }
    const btVector3& boundsMax() const { return m_localAabbMax; }
};

// Where a main-world object stands in the moving objects by layer (MovingByLayers): in no
// list, waiting among those that joined since the last query, or at `index` of a group.
struct MovingPlace {
    static constexpr int kNotFiled = -1, kJoined = -2;
    int group = kNotFiled;
    uint32_t index = 0;
};

struct BodyDeleter {
    World* world;
    void operator()(btRigidBody* body) const;
};

struct ColliderRecord {
    // What the pose sync reads at every step comes first, together.
    Collider* collider = nullptr;
    BodyRecord* body = nullptr;
    std::unique_ptr<btCollisionShape> shape;
    // The collision object of a static solid collider or of any trigger; a solid collider on
    // a body is a child of the body's shape instead.
    std::unique_ptr<btCollisionObject> object;
    uint64_t worldStamp = 0;  // its transform's world stamp when `scale` was taken
    // On a body, of the transforms that place it on the body (see PoseStamp); else its
    // world stamp when its Bullet object was placed.
    uint64_t poseStamp = 0;
    // Which transforms lie on the way to the root (not their poses), as of its attachment
    // (see ChainStamp): a change means a re-parenting, which may give it another body.
    uint64_t chainStamp = 0;
    Vector3 scale{1.0f};  // the object's world scale
    // The layer and excluded layers of its object as last seen, to notice a change.
    int layer = 0;
    int excludeLayers = 0;
    int childIndex = -1;                           // in the body's compound shape
    ColliderShape shapeType = ColliderShape::Box;  // of its collider's class
    bool resolved = false;                         // attachment to a body decided
    bool inTriggerWorld = false;
    bool inMainWorld = false;
    MovingPlace movingPlace;     // of its object, a static solid collider's that moves
    bool resolveQueued = false;  // on the world's list of colliders to attach
    ShapeKey key;
    btTransform toBody;  // shape frame relative to the body frame
    // Of a compound's child: its shape's bounds in its own frame (centre and half size), to
    // tell cheaply whether it moved out of the compound's kept bounds.
    btVector3 ownBoundsCentre{0, 0, 0};
    btVector3 ownBoundsExtent{0, 0, 0};

    Ref<Collider> ref;
    uint64_t id = 0;  // order of registration; sorts pairs and events
    size_t slot = 0;  // in World::colliders
    std::unique_ptr<btTriangleIndexVertexArray> meshInterface;
    std::vector<btVector3> meshVertices;
    std::vector<int> meshIndices;
    // Whether its object or its body's object has a component with OnCollisionEnter, as
    // found in the step numbered `contactListenersStep`.
    uint64_t contactListenersStep = 0;
    bool hasContactListeners = false;
    // A trigger on a body: the static colliders it overlapped at its last full test. They hold
    // while the trigger keeps its pose, shape and layers and no static collider changed (the
    // world's `staticEpoch`), so a trigger standing still tests only the moving bodies.
    struct StaticOverlaps {
        bool valid = false;
        uint64_t epoch = 0;
        btTransform pose;
        int layer = 0;
        int excludeLayers = 0;
        std::vector<ColliderRecord*> found;
        // The objects at rest within a box `kNearMargin` round the trigger's bounds, as the
        // tree walk at rest listed them when the box was taken, less the static colliders the
        // trigger's layers leave out. While the trigger's bounds stay in the box and neither
        // the tree at rest (`nearRestingChanges`), the static colliders (`nearEpoch`) nor the
        // trigger's layers change, testing the list is testing what the walk would meet.
        static constexpr btScalar kNearMargin = 2.0f;
        bool nearValid = false;
        uint64_t nearRestingChanges = 0;
        uint64_t nearEpoch = 0;
        int nearLayer = 0;
        int nearExcludeLayers = 0;
        btVector3 nearMin{0, 0, 0}, nearMax{0, 0, 0};
        std::vector<btBroadphaseProxy*> near;
    } staticOverlaps;
};

struct BodyRecord {
    Rigidbody* rigidbody = nullptr;
    Ref<Rigidbody> ref;
    uint64_t id = 0;
    size_t slot = 0;  // in World::bodies
    // Bullet's body, in the world's body storage (kept together, as Bullet's own arrays
    // would be, so that stepping many bodies stays cache friendly).
    std::unique_ptr<btRigidBody, BodyDeleter> body;
    std::unique_ptr<KeptBoundsCompound> compound;
    std::vector<ColliderRecord*> solids;  // in compound child order
    std::vector<ColliderRecord*> triggers;
    bool shapeDirty = true;
    bool boundsDirty = false;  // a child left the compound's bounds: they want recalculating
    bool inWorld = false;
    MovingPlace movingPlace;
    uint64_t poseStamp = 0;
    // What was last applied to Bullet, to notice field changes.
    float mass = -1.0f;
    float drag = -1.0f;
    float angularDrag = -1.0f;
    bool useGravity = false;
    bool kinematic = false;
    int freezeMask = -1;
    Vector3 centerOfMass{0.0f};
    Vector3 scale{1.0f};
    btVector3 appliedGravity{0, 0, 0};
    // MovePosition / MoveRotation targets for the next step.
    bool hasMovePosition = false;
    bool hasMoveRotation = false;
    Vector3 movePosition{0.0f};
    Quaternion moveRotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool writeBack = false;  // a kinematic body moved by MovePosition writes its pose back

    btTransform ObjectPose() const;  // the object's frame from the body's frame

    // The inverse of the body's frame as the pose sync numbered `framePass` found it.
    uint64_t framePass = 0;
    btTransform frameInverse;
    // The layers of its solid colliders as the pose sync numbered `layersPass` read them:
    // written on the Bullet body (its second and third user indices) when they all share one
    // layer and one set of excluded layers, so an overlap test judges the whole body at once.
    uint64_t layersPass = 0;
    size_t layersSeen = 0;
    bool layersUniform = false;
    int solidsLayer = 0;
    int solidsExcludeLayers = 0;
};

// A pair of overlapping colliders, lower id first.
struct PairKey {
    uint64_t a = 0;
    uint64_t b = 0;
    friend bool operator==(const PairKey&, const PairKey&) = default;
    friend auto operator<=>(const PairKey&, const PairKey&) = default;
};

struct OverlapPair {
    PairKey key;
    Ref<Collider> a;
    Ref<Collider> b;
    bool announced = false;  // its Enter was delivered
};

struct ContactPair {
    PairKey key;
    Ref<Collider> a;
    Ref<Collider> b;
    ContactPoint pointOnA;  // normal pointing from b towards a
};

struct PendingExit {
    Ref<Collider> departed;
    Ref<Collider> other;
};

// A query tests listed candidates by their bounds instead of walking a broadphase tree when
// it keeps at most one in this many of the tree's objects.
inline constexpr int kDirectTestShare = 8;

// The objects of the broadphase's tree of moving objects, grouped by the layers of their
// solid colliders (those on no layer left out). A ray whose mask leaves out most moving
// objects (a sight ray and the characters' bodies) tests the few it keeps directly instead of
// walking the whole tree. Kept up to date as objects join the tree (added, or woken by a
// move) and leave it (removed, or come to rest), which in a crowd happens on nearly every
// step: those that joined wait in `joined` until the next query reads their layers; one whose
// layer changes is filed again. Each object's place is kept in its record.
struct MovingByLayers {
    struct Group {
        int layers = 0;
        std::vector<btBroadphaseProxy*> proxies;
    };
    std::vector<Group> groups;
    int total = 0;  // filed in the groups
    std::vector<btBroadphaseProxy*> joined;

    // Whether the objects on a layer of `layerMask` are few enough to be tested one by one
    // rather than by a walk of the tree.
    bool FewOn(int layerMask) const {
        int kept = 0;
        for (const Group& group : groups)
            if (group.layers & layerMask) kept += static_cast<int>(group.proxies.size());
        return kept * kDirectTestShare <= total;
    }

    void Joined(btBroadphaseProxy* proxy);
    void Left(btBroadphaseProxy* proxy);
    // Filed again at the next query (its layers changed), when it is in a group.
    void Refile(btBroadphaseProxy* proxy);
    // Files the objects that joined, in the order they joined.
    void FileJoined();
    // The objects of the tree of moving objects filed afresh from the broadphase's lists,
    // layer groups in the order met (to check the kept lists against).
    static std::vector<Group> FiledAfresh(const btDbvtBroadphase& broadphase);
};

// The main world's broadphase, counting every change to which objects it holds in which of
// its two trees (added, removed, or moved between the tree of moving objects and the tree of
// objects at rest), so that what ray casts keep of it is rebuilt only after one, and telling
// the moving objects by layer of each object that joins or leaves the tree of moving objects.
class CountingBroadphase : public btDbvtBroadphase {
public:
    uint64_t changes = 0;
    uint64_t boundsMoves = 0;     // every new box of an object, moving or at rest
    uint64_t restingChanges = 0;  // objects joining or leaving the tree at rest
    MovingByLayers moving;

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                   int shapeType, void* userPtr, int collisionFilterGroup,
                                   int collisionFilterMask, btDispatcher* dispatcher) override {
        ++changes;
        btBroadphaseProxy* proxy =
            btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr,
                                          collisionFilterGroup, collisionFilterMask, dispatcher);
        moving.Joined(proxy);  // a new object starts in the tree of moving objects
        return proxy;
    }
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
        ++changes;
        if (static_cast<btDbvtProxy*>(proxy)->stage == STAGECOUNT) ++restingChanges;
        moving.Left(proxy);
        btDbvtBroadphase::destroyProxy(proxy, dispatcher);
    }
    // A move brings an object at rest back to the tree of moving objects.
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override {
        ++boundsMoves;
        const bool wasResting = static_cast<btDbvtProxy*>(proxy)->stage == STAGECOUNT;
        if (wasResting) ++restingChanges;
        const int movingLeaves = m_sets[0].m_leaves;
        btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
        if (m_sets[0].m_leaves != movingLeaves) ++changes;
        if (wasResting) moving.Joined(proxy);
    }
    // Pair finding files the objects that stopped moving under the tree of objects at rest:
    // every one on the stage list it turns to next (Bullet's collide()).
    void calculateOverlappingPairs(btDispatcher* dispatcher) override {
        for (btDbvtProxy* proxy = m_stageRoots[(m_stageCurrent + 1) % STAGECOUNT]; proxy;
             proxy = proxy->links[1])
            moving.Left(proxy);
        const int movingLeaves = m_sets[0].m_leaves, resting = m_sets[1].m_leaves;
        btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
        if (m_sets[0].m_leaves != movingLeaves) ++changes;
        if (m_sets[1].m_leaves != resting) ++restingChanges;
    }
};

// The objects of one of the broadphase's trees (those on a layer) filed in a grid of square
// cells over the ground plane by their boxes in the tree, as of the change it was built at
// (for moving objects a broadphase change or box move, for those at rest one joining or
// leaving their tree, whose boxes stay put there): a ray visits the cells it crosses, nearest
// first, instead of walking the tree (a sight ray among a crowd's bodies and a city's walls).
// Kept from ray to ray.
struct ProxyGrid {
    struct Entry {
        btBroadphaseProxy* proxy;
        int layers;
    };
    uint64_t builtChanges = ~uint64_t{0}, builtBoundsMoves = ~uint64_t{0};
    float originX = 0, originZ = 0, cell = 1;
    int columns = 0, rows = 0;
    bool crowded = false;  // too many objects a cell for the grid to pay
    std::vector<Entry> objects;
    std::vector<uint32_t> cellStart;    // columns * rows + 1 offsets into cellObjects
    std::vector<uint32_t> cellObjects;  // indices into objects, cell by cell
    std::vector<uint32_t> oversized;    // objects over too many cells: tested by every ray
    std::vector<uint32_t> seen;         // per object, the ray that last tested it
    uint32_t ray = 0;
};

struct World {
    explicit World(Runtime& runtime);
    ~World();

    Runtime& runtime;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    CountingBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &configuration};
    // Triggers live in a world of their own: they never push, rays never see them, and
    // their overlaps are found by exact tests per step. Its broadphase keeps no pairs (nobody
    // reads them) and looks for none when a trigger moves: a moved sight sphere would pair
    // with every neighbour, which grows with the square of a crowd.
    btCollisionDispatcher triggerDispatcher{&configuration};
    btNullPairCache triggerPairs;
    btDbvtBroadphase triggerBroadphase{&triggerPairs};
    btCollisionWorld triggers{&triggerDispatcher, &triggerBroadphase, &configuration};
    Vector3 gravity{0.0f, -9.81f, 0.0f};

    // Storage for Bullet bodies in chunks, reused through a free list.
    struct alignas(16) BodySlot {
        unsigned char bytes[sizeof(btRigidBody)];
    };
    std::vector<std::unique_ptr<BodySlot[]>> bodyChunks;
    std::vector<BodySlot*> freeBodySlots;
    btRigidBody* NewBody(const btRigidBody::btRigidBodyConstructionInfo& info);
    void FreeBody(btRigidBody* body);
    btEmptyShape emptyShape;

    // In registration order. A removed record leaves an empty slot, closed up once before the
    // next walk (CompactRecords): removing one of many thousand colliders (a shot's effect
    // among a crowd) must not move all the others each time.
    std::vector<std::unique_ptr<ColliderRecord>> colliders;
    std::vector<ColliderRecord*> triggerRecords;  // those in the trigger world
    std::vector<std::unique_ptr<BodyRecord>> bodies;
    size_t emptyColliderSlots = 0;
    size_t emptyBodySlots = 0;
    // Records of removed colliders and bodies, emptied (as new ones) and kept for the next to
    // come, so that a collider or body that comes and goes (a pooled shot's effect given out
    // again) allocates no record.
    std::vector<std::unique_ptr<ColliderRecord>> spareColliderRecords;
    std::vector<std::unique_ptr<BodyRecord>> spareBodyRecords;
    void CompactRecords();
    uint64_t nextId = 1;
    // The colliders whose body is to be found again: added, re-parented, or whose body (or a
    // new one above them) came or went. Only they are attached at the next sync.
    std::vector<ColliderRecord*> toResolve;
    bool attachmentsDirty = false;
    bool structureDirty = false;  // a collider or body was added, removed or needs a new shape

    std::vector<OverlapPair> overlaps;  // sorted by key
    std::vector<ContactPair> contacts;  // sorted by key
    std::vector<PendingExit> pendingExits;
    // The exits being delivered, one list per nested delivery (a handler may remove a collider,
    // which delivers its own exits), kept so that delivering allocates nothing in steady state.
    std::deque<std::vector<PendingExit>> exitBatches;
    size_t exitDepth = 0;
    bool dispatching = false;
    uint64_t stepCount = 0;
    uint64_t posePass = 0;  // counts SyncPoses calls
    // Changes whenever a static solid collider is added, removed, moved, reshaped or changes
    // layers: the triggers' kept static overlaps are then tested again.
    uint64_t staticEpoch = 1;
    // Reused from step to step.
    std::vector<OverlapPair> foundOverlaps;
    std::vector<ContactPair> foundContacts;
    // Scratch lists of one step, kept so that a step in steady state allocates nothing.
    std::vector<ColliderRecord*> touchingScratch;
    std::vector<BodyRecord*> compoundScratch;
    std::vector<const Transform*> transformScratch;
    btAlignedObjectArray<const btDbvtNode*> treeStack;  // for the triggers' tree walks
    std::vector<btBroadphaseProxy*> restingBodies;      // bodies in the tree at rest
    // The triggers by layer, gathered at each overlap search.
    struct TriggerGroup {
        int layer = 0;
        std::vector<ColliderRecord*> members;
    };
    std::vector<TriggerGroup> triggerGroups;
    int triggerCount = 0;
    std::vector<OverlapPair> exitsScratch, entersScratch, staysScratch;
    std::vector<ContactPair> newContactsScratch;
    Collision collisionScratch[2];  // what each side of a new contact is told
    // Nodes of the broadphase trees a ray cast still has to walk, with where the ray enters them.
    struct RayNode {
        const btDbvtNode* node;
        btScalar entry;
    };
    std::vector<RayNode> rayStack;
    ProxyGrid movingGrid, restingGrid;
    // The moving objects by layer, those that joined since filed first.
    const MovingByLayers& MovingObjectsByLayer();

    // Component registration.
    void AddCollider(Collider& collider);
    void RemoveCollider(Collider& collider, bool destroyed);
    void AddBody(Rigidbody& rigidbody);
    void RemoveBody(Rigidbody& rigidbody);

    // Structure: attachments, shapes, world membership. Cheap when nothing changed.
    void SyncStructure();
    // Poses of colliders and bodies from their transforms.
    void SyncPoses();
    void Step(float dt);
    void WriteBack();
    void PlaceAttachedTriggers();
    void FindOverlaps(std::vector<OverlapPair>& found);
    // Whether a trigger's list of objects at rest near it (see StaticOverlaps) still stands
    // for a walk of the tree at rest with these bounds and layers; ListNear takes it again.
    bool NearHolds(const ColliderRecord::StaticOverlaps& kept, int layer, int excludeLayers,
                   const btVector3& boundsMin, const btVector3& boundsMax) const;
    void ListNear(ColliderRecord& trigger, const btVector3& boundsMin, const btVector3& boundsMax);
    void FindContacts(std::vector<ContactPair>& found);
    void Dispatch(std::vector<OverlapPair>& found, std::vector<ContactPair>& newContacts);
    void DeliverPendingExits(const Collider* only = nullptr);

    // The collider a Bullet object (and a compound child index) stands for.
    ColliderRecord* ColliderOf(const btCollisionObject* object, int childIndex) const;
    bool HasContactListeners(ColliderRecord& record);
    BodyRecord* BodyOf(const Rigidbody& rigidbody) const;

private:
    void ResolveAttachments();
    void QueueResolve(ColliderRecord& record);
    // Attaches a collider to the nearest enabled Rigidbody on its object or above it (static
    // without one); a collider that changes owner has its shape rebuilt.
    void Attach(ColliderRecord& record, BodyRecord* nearest);
    // The nearest Rigidbody in the world on `transform`'s object or above it.
    static BodyRecord* NearestBody(const Transform& transform);
    void BuildShape(ColliderRecord& record);
    void InsertColliderObject(ColliderRecord& record);
    void RemoveColliderObject(ColliderRecord& record);
    void RebuildBody(BodyRecord& record);
    void ApplyBodySettings(BodyRecord& record);
    void Detach(ColliderRecord& record);
    void ForgetPairsOf(const ColliderRecord& record, bool queueExits);
};

// A fingerprint of the transforms from `transform` up to (not including) `stop`: it changes
// whenever any of their poses is set or the chain is re-parented.
uint64_t PoseStamp(const Transform& transform, const Transform* stop);
// Changes whenever the transform's world pose may have changed (its own or an ancestor's
// pose set, a re-parenting on the way to the root).
inline uint64_t WorldStamp(const Transform& transform) {
    return transform.worldPoseVersion();
}
// Changes whenever the transforms from `transform` up to the root may be others (a
// re-parenting on the way), whatever their poses.
inline uint64_t ChainStamp(const Transform& transform) {
    return transform.parentingVersion();
}
// Whether a collider takes part now: enabled, active, not marked for destruction.
bool Participates(const Collider& collider);

// For the vehicle module: the Bullet body of a Rigidbody in the world (null when it is not
// in a world yet) and the dynamics world.
btRigidBody* BulletBody(Rigidbody& rigidbody);

// What a ray met first: the collider, how far along the segment (0..1), the surface normal.
struct RayMeeting {
    ColliderRecord* collider = nullptr;
    btScalar fraction = 1;
    btVector3 normal{0, 0, 1};
};
// The first solid collider on `layerMask` that the segment from `from` to `to` meets, by the
// engine's own ray walk (as Physics::Raycast casts), passing through the object `ignored`
// (a vehicle's own body). The world as it stands: callable inside a step. False when it meets
// none.
bool CastRay(World& world, const btVector3& from, const btVector3& to, int layerMask,
             const btCollisionObject* ignored, RayMeeting& meeting);

// The objects at rest round a run of short rays cast step after step in one place (a
// vehicle's wheels): the tree at rest is walked once for a box round the first ray, and every
// ray inside that box tests only the objects found, until an object joins or leaves the tree
// at rest. The moving objects are met as WalkRay meets them.
struct RestingNear {
    const World* world = nullptr;  // whose tree the list was taken from
    uint64_t builtChanges = 0;     // that tree's count of changes then
    btVector3 min{0, 0, 0}, max{0, 0, 0};
    std::vector<btBroadphaseProxy*> proxies;
};
// As CastRay, for rays cast step after step in one place, keeping the objects at rest round
// them in `near` (see RestingNear; none: as CastRay); `margin` [Units: m] is how far round a
// ray the kept box reaches when it is taken again.
bool CastRayNear(World& world, const btVector3& from, const btVector3& to, int layerMask,
                 const btCollisionObject* ignored, RestingNear* near, btScalar margin,
                 RayMeeting& meeting);

}  // namespace engine::physics_internal
