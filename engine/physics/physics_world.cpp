#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <LinearMath/btAabbUtil2.h>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/sphere_collider.h"

namespace engine::physics_internal {

namespace {

constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
constexpr int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kKinematicGroup = btBroadphaseProxy::KinematicFilter;
constexpr int kAllGroups = btBroadphaseProxy::AllFilter;
// Contacts closer than this count as touching, so that resting contacts do not flicker.
constexpr btScalar kTouchingDistance = 0.005f;
// A compound body keeps a tree of its children's bounds only above this many children: a
// humanoid's sixteen are quicker to check one by one than to re-file in a tree every time
// the animation moves them.
constexpr size_t kCompoundTreeChildren = 32;

btTransform MakeTransform(const Vector3& position, const Quaternion& rotation) {
    return btTransform(ToBt(rotation), ToBt(position));
}

Vector3 Abs(const Vector3& v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

// The frame a collider's shape is built in: its object's pose moved by the scaled centre.
btTransform ShapeFrame(const Collider& collider) {
    const Transform& t = collider.transform();
    const Quaternion rotation = t.rotation();
    const Vector3 position = t.position() + rotation * (collider.center * t.lossyScale());
    return MakeTransform(position, rotation);
}

// The frame of a body in the physics world: the object's pose moved to the centre of mass.
btTransform BodyFrameFromTransform(const Rigidbody& rigidbody) {
    const Transform& t = rigidbody.transform();
    const Quaternion rotation = t.rotation();
    const Vector3 position = t.position() + rotation * (rigidbody.centerOfMass * t.lossyScale());
    return MakeTransform(position, rotation);
}

ShapeKey KeyOf(const Collider& collider, bool onBody) {
    ShapeKey key;
    key.type = collider.shapeType();
    key.trigger = collider.isTrigger;
    key.onBody = onBody;
    key.center = collider.center;
    key.scale = collider.transform().lossyScale();
    switch (key.type) {
        case ColliderShape::Box:
            key.size = static_cast<const BoxCollider&>(collider).size;
            break;
        case ColliderShape::Sphere:
            key.radius = static_cast<const SphereCollider&>(collider).radius;
            break;
        case ColliderShape::Capsule: {
            const auto& capsule = static_cast<const CapsuleCollider&>(collider);
            key.radius = capsule.radius;
            key.height = capsule.height;
            key.direction = capsule.direction;
            break;
        }
        case ColliderShape::Mesh: {
            const auto& mesh = static_cast<const MeshCollider&>(collider);
            key.meshName = mesh.shape;
            key.meshSource = mesh.vertices.data();
            key.meshVertices = mesh.vertices.size();
            key.meshTriangles = mesh.triangles.size();
            break;
        }
    }
    return key;
}

// Whether `key` still describes the collider: the fields compared in place, so that a
// collider that did not change builds no key (nor copies its mesh name).
bool KeyHolds(const ShapeKey& key, const Collider& collider, bool onBody, const Vector3& scale) {
    if (key.type != collider.shapeType() || key.trigger != collider.isTrigger ||
        key.onBody != onBody || key.center != collider.center || key.scale != scale) {
        return false;
    }
    switch (key.type) {
        case ColliderShape::Box:
            return key.size == static_cast<const BoxCollider&>(collider).size;
        case ColliderShape::Sphere:
            return key.radius == static_cast<const SphereCollider&>(collider).radius;
        case ColliderShape::Capsule: {
            const auto& capsule = static_cast<const CapsuleCollider&>(collider);
            return key.radius == capsule.radius && key.height == capsule.height &&
                   key.direction == capsule.direction;
        }
        case ColliderShape::Mesh: {
            const auto& mesh = static_cast<const MeshCollider&>(collider);
            return key.meshSource == mesh.vertices.data() &&
                   key.meshVertices == mesh.vertices.size() &&
                   key.meshTriangles == mesh.triangles.size() && key.meshName == mesh.shape;
        }
    }
    return false;
}

float MaxComponent(const Vector3& v) {
    return std::max(v.x, std::max(v.y, v.z));
}

// Bullet's damping keeps (1 - d)^dt of the velocity per step; drag keeps 1 - drag * dt.
btScalar DampingFromDrag(float drag, float dt) {
    if (drag <= 0.0f || dt <= 0.0f) return 0.0f;
    const float kept = 1.0f - drag * dt;
    if (kept <= 0.0f) return 1.0f;
    return std::clamp(1.0f - std::pow(kept, 1.0f / dt), 0.0f, 1.0f);
}

}  // namespace

namespace {

constexpr uint64_t kStampSeed = 1469598103934665603ull;

uint64_t FoldStamp(uint64_t stamp, const Transform& t) {
    return (stamp ^ (t.poseVersion() * 0x9E3779B97F4A7C15ull + reinterpret_cast<uintptr_t>(&t))) *
           1099511628211ull;
}
uint64_t FoldLink(uint64_t stamp, const Transform& t) {
    return (stamp ^ reinterpret_cast<uintptr_t>(&t)) * 1099511628211ull;
}

// A collider's transforms from its own up to the root, walked once: its two pose stamps (up
// to its body, and to the root) and its world pose computed as Transform computes it, the
// same operations in the same order, without walking the chain again for each part.
struct PoseChain {
    static constexpr int kLinks = 24;
    const Transform* links[kLinks];
    int count = 0;
    bool whole = true;  // every link kept (else the pose is asked of the Transform)
    uint64_t bodyStamp = kStampSeed;
    uint64_t worldStamp = kStampSeed;
    uint64_t chainStamp = kStampSeed;  // which transforms, as ChainStamp gives it

    PoseChain(const Transform& transform, const Transform* body) {
        uint64_t stamp = kStampSeed;
        bool bodySeen = false;
        for (const Transform* t = &transform; t; t = t->parent()) {
            if (t == body) {
                bodyStamp = stamp;
                bodySeen = true;
            }
            stamp = FoldStamp(stamp, *t);
            chainStamp = FoldLink(chainStamp, *t);
            if (count < kLinks)
                links[count++] = t;
            else
                whole = false;
        }
        worldStamp = stamp;
        if (!bodySeen) bodyStamp = stamp;
    }

    Vector3 Scale() const {
        if (!whole) return links[0]->lossyScale();
        Vector3 scale = links[count - 1]->localScale();
        for (int i = count - 2; i >= 0; --i) scale = scale * links[i]->localScale();
        return scale;
    }
    // The frame of a collider's shape: its object's pose moved by the scaled centre.
    btTransform ShapeFrame(const Vector3& center) const {
        if (!whole) {
            const Transform& t = *links[0];
            const Quaternion rotation = t.rotation();
            return btTransform(ToBt(rotation),
                               ToBt(t.position() + rotation * (center * t.lossyScale())));
        }
        Quaternion rotation = links[count - 1]->localRotation();
        Vector3 scale = links[count - 1]->localScale();
        for (int i = count - 2; i >= 0; --i) {
            rotation = rotation * links[i]->localRotation();
            scale = scale * links[i]->localScale();
        }
        Vector3 position = links[0]->localPosition();
        for (int i = 1; i < count; ++i) {
            const Transform& t = *links[i];
            position = t.localPosition() + t.localRotation() * (t.localScale() * position);
        }
        return btTransform(ToBt(rotation), ToBt(position + rotation * (center * scale)));
    }
};

}  // namespace

uint64_t PoseStamp(const Transform& transform, const Transform* stop) {
    uint64_t stamp = kStampSeed;
    for (const Transform* t = &transform; t && t != stop; t = t->parent())
        stamp = FoldStamp(stamp, *t);
    return stamp;
}

uint64_t ChainStamp(const Transform& transform) {
    uint64_t stamp = kStampSeed;
    for (const Transform* t = &transform; t; t = t->parent()) stamp = FoldLink(stamp, *t);
    return stamp;
}

BodyRecord* World::NearestBody(const Transform& transform) {
    const ComponentType& rigidbodyType = TypeOf<Rigidbody>();
    for (const Transform* t = &transform; t; t = t->parent()) {
        for (const auto& component : t->gameObject().components()) {
            if (&component->type() != &rigidbodyType) continue;
            if (BodyRecord* record = static_cast<Rigidbody&>(*component).record_) return record;
        }
    }
    return nullptr;
}

bool Participates(const Collider& collider) {
    return collider.isActiveAndEnabled() && !collider.destroyRequested() &&
           !collider.gameObject().destroyRequested();
}

btTransform BodyRecord::ObjectPose() const {
    const btTransform& frame = body->getWorldTransform();
    const Vector3 offset = rigidbody->centerOfMass * scale;
    return btTransform(frame.getRotation(), frame * ToBt(-offset));
}

btRigidBody* BulletBody(Rigidbody& rigidbody) {
    auto* physics = rigidbody.runtime().TryGet<Physics>();
    if (!physics) return nullptr;
    BodyRecord* record = physics->world().BodyOf(rigidbody);
    return record && record->inWorld ? record->body.get() : nullptr;
}

// ---------------------------------------------------------------------------------------------

World::World(Runtime& owner) : runtime(owner) {
    dynamics.setGravity(ToBt(gravity));
    // The same inputs must give the same results: no solver randomisation, no warm start
    // from an unordered cache.
    dynamics.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
    // Only active objects' bounds are refreshed each step (static colliders at rest are
    // refreshed when they move): the broadphase then keeps them in its tree of objects at
    // rest, apart from the moving ones that pair finding and rays walk.
    dynamics.setForceUpdateAllAabbs(false);
    // A moving object's box in the broadphase tree reaches half its size ahead in the way it
    // moves, so that a walker is re-filed in the tree every few steps rather than every step.
    // Pairs are only candidates: the exact tests decide every contact.
    broadphase.m_prediction = 0.5f;
    triggerBroadphase.m_deferedcollide = true;  // pairs only at a pair search, never asked for
}

btRigidBody* World::NewBody(const btRigidBody::btRigidBodyConstructionInfo& info) {
    constexpr size_t kChunk = 256;
    if (freeBodySlots.empty()) {
        bodyChunks.push_back(std::make_unique<BodySlot[]>(kChunk));
        for (size_t i = kChunk; i-- > 0;) freeBodySlots.push_back(&bodyChunks.back()[i]);
    }
    BodySlot* slot = freeBodySlots.back();
    freeBodySlots.pop_back();
    return new (slot->bytes) btRigidBody(info);
}

void World::FreeBody(btRigidBody* body) {
    body->~btRigidBody();
    freeBodySlots.push_back(reinterpret_cast<BodySlot*>(body));
}

void BodyDeleter::operator()(btRigidBody* body) const {
    if (body) world->FreeBody(body);
}

World::~World() {
    for (auto& record : colliders) {
        RemoveColliderObject(*record);
        if (record->collider) record->collider->record_ = nullptr;
    }
    for (auto& record : bodies) {
        if (record->inWorld) dynamics.removeRigidBody(record->body.get());
        if (record->rigidbody) record->rigidbody->record_ = nullptr;
    }
}

const MovingByLayers& World::MovingObjectsByLayer() {
    MovingByLayers& moving = movingByLayers;
    if (moving.builtAt == broadphase.changes) return moving;
    moving.builtAt = broadphase.changes;
    moving.total = 0;
    for (MovingByLayers::Group& group : moving.groups) group.proxies.clear();
    // The layers as of the last step, as pairs and triggers see them.
    auto layersOf = [](const btCollisionObject& object) {
        if (object.getUserIndex() == kColliderObject) {
            const auto* record = static_cast<const ColliderRecord*>(object.getUserPointer());
            return LayerBit(record->layer);
        }
        int layers = 0;
        if (object.getUserIndex() == kBodyObject) {
            const auto* body = static_cast<const BodyRecord*>(object.getUserPointer());
            for (const ColliderRecord* solid : body->solids) layers |= LayerBit(solid->layer);
        }
        return layers;
    };
    // Every proxy of the tree of moving objects is on one of the stage lists before the last.
    for (int stage = 0; stage < btDbvtBroadphase::STAGECOUNT; ++stage) {
        for (btDbvtProxy* proxy = broadphase.m_stageRoots[stage]; proxy; proxy = proxy->links[1]) {
            const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            const int layers = layersOf(*object);
            if (layers == 0) continue;
            auto group = std::find_if(moving.groups.begin(), moving.groups.end(),
                                      [&](const auto& g) { return g.layers == layers; });
            if (group == moving.groups.end()) {
                moving.groups.push_back({layers, {}});
                group = moving.groups.end() - 1;
            }
            group->proxies.push_back(proxy);
            ++moving.total;
        }
    }
    return moving;
}

BodyRecord* World::BodyOf(const Rigidbody& rigidbody) const {
    return rigidbody.record_;
}

ColliderRecord* World::ColliderOf(const btCollisionObject* object, int childIndex) const {
    if (!object) return nullptr;
    if (object->getUserIndex() == kColliderObject)
        return static_cast<ColliderRecord*>(object->getUserPointer());
    if (object->getUserIndex() == kBodyObject) {
        auto* body = static_cast<BodyRecord*>(object->getUserPointer());
        if (!body->compound) return body->solids.empty() ? nullptr : body->solids.front();
        if (childIndex < 0 || childIndex >= static_cast<int>(body->solids.size())) return nullptr;
        return body->solids[static_cast<size_t>(childIndex)];
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Registration.

void World::AddCollider(Collider& collider) {
    if (collider.record_) return;
    auto record = std::make_unique<ColliderRecord>();
    record->collider = &collider;
    record->ref = Ref<Collider>(collider);
    record->id = nextId++;
    collider.record_ = record.get();
    QueueResolve(*record);
    colliders.push_back(std::move(record));
}

void World::QueueResolve(ColliderRecord& record) {
    attachmentsDirty = true;
    if (record.resolveQueued) return;
    record.resolveQueued = true;
    toResolve.push_back(&record);
}

void World::RemoveCollider(Collider& collider, bool /*destroyed*/) {
    ColliderRecord* record = collider.record_;
    if (!record) return;
    ForgetPairsOf(*record, true);
    Detach(*record);
    RemoveColliderObject(*record);
    if (record->resolveQueued) std::erase(toResolve, record);
    collider.record_ = nullptr;
    std::erase_if(colliders, [record](const auto& r) { return r.get() == record; });
    structureDirty = true;
}

void World::AddBody(Rigidbody& rigidbody) {
    if (rigidbody.record_) return;
    auto record = std::make_unique<BodyRecord>();
    record->rigidbody = &rigidbody;
    record->ref = Ref<Rigidbody>(rigidbody);
    record->id = nextId++;
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, &emptyShape);
    record->body = std::unique_ptr<btRigidBody, BodyDeleter>(NewBody(info), BodyDeleter{this});
    record->body->setUserIndex(kBodyObject);
    record->body->setUserIndex2(kLayersDiffer);
    record->body->setUserPointer(record.get());
    record->body->setFlags(record->body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rigidbody.record_ = record.get();
    bodies.push_back(std::move(record));
    // The colliders on its object and below may now belong to it.
    std::vector<const Transform*>& pending = transformScratch;
    pending.assign(1, &rigidbody.transform());
    while (!pending.empty()) {
        const Transform& transform = *pending.back();
        pending.pop_back();
        for (const auto& component : transform.gameObject().components()) {
            auto* collider = dynamic_cast<Collider*>(component.get());
            if (collider && collider->record_) QueueResolve(*collider->record_);
        }
        for (const Transform* child : transform.children()) pending.push_back(child);
    }
}

void World::RemoveBody(Rigidbody& rigidbody) {
    BodyRecord* record = rigidbody.record_;
    if (!record) return;
    if (record->inWorld) {
        rigidbody.pendingVelocity_ = FromBt(record->body->getLinearVelocity());
        rigidbody.pendingAngularVelocity_ = FromBt(record->body->getAngularVelocity());
        dynamics.removeRigidBody(record->body.get());
        record->inWorld = false;
    }
    // Its colliders find their next body (or become static) at the next sync.
    for (ColliderRecord* c : record->solids) {
        c->body = nullptr;
        c->resolved = false;
        c->childIndex = -1;
        QueueResolve(*c);
    }
    for (ColliderRecord* c : record->triggers) {
        RemoveColliderObject(*c);
        c->body = nullptr;
        c->resolved = false;
        QueueResolve(*c);
    }
    record->solids.clear();
    record->triggers.clear();
    rigidbody.record_ = nullptr;
    std::erase_if(bodies, [record](const auto& r) { return r.get() == record; });
}

void World::ForgetPairsOf(const ColliderRecord& record, bool queueExits) {
    const uint64_t id = record.id;
    std::erase_if(overlaps, [&](const OverlapPair& pair) {
        if (pair.key.a != id && pair.key.b != id) return false;
        if (queueExits && pair.announced) {
            pendingExits.push_back({record.ref, pair.key.a == id ? pair.b : pair.a});
        }
        return true;
    });
    std::erase_if(contacts,
                  [&](const ContactPair& pair) { return pair.key.a == id || pair.key.b == id; });
}

void World::Detach(ColliderRecord& record) {
    BodyRecord* body = record.body;
    if (!body) return;
    if (std::erase(body->solids, &record) > 0) body->shapeDirty = true;
    std::erase(body->triggers, &record);
    RemoveColliderObject(record);
    record.body = nullptr;
    record.childIndex = -1;
}

// ---------------------------------------------------------------------------------------------
// Structure.

void World::ResolveAttachments() {
    attachmentsDirty = false;
    for (ColliderRecord* record : toResolve) {
        record->resolveQueued = false;
        record->chainStamp = ChainStamp(record->collider->transform());
        Attach(*record, NearestBody(record->collider->transform()));
    }
    toResolve.clear();
}

void World::Attach(ColliderRecord& record, BodyRecord* nearest) {
    if (record.resolved && nearest == record.body) return;
    Detach(record);
    RemoveColliderObject(record);
    record.body = nearest;
    record.resolved = true;
    record.shape.reset();  // rebuilt for its new owner
    structureDirty = true;
}

void World::SyncStructure() {
    if (!attachmentsDirty && !structureDirty) return;
    structureDirty = false;
    if (attachmentsDirty) ResolveAttachments();
    for (auto& owned : colliders) {
        ColliderRecord& record = *owned;
        if (record.shape || !record.resolved) continue;
        BuildShape(record);
        if (!record.shape) continue;
        if (record.body && !record.collider->isTrigger) {
            if (std::find(record.body->solids.begin(), record.body->solids.end(), &record) ==
                record.body->solids.end()) {
                record.body->solids.push_back(&record);
            }
            record.body->shapeDirty = true;
        } else {
            if (record.body && std::find(record.body->triggers.begin(), record.body->triggers.end(),
                                         &record) == record.body->triggers.end()) {
                record.body->triggers.push_back(&record);
            }
            InsertColliderObject(record);
        }
    }
    for (auto& body : bodies) {
        if (body->shapeDirty) RebuildBody(*body);
    }
}

void World::BuildShape(ColliderRecord& record) {
    Collider& collider = *record.collider;
    record.staticOverlaps.valid = false;
    record.layer = collider.gameObject().layer;
    record.excludeLayers = collider.excludeLayers;
    record.key = KeyOf(collider, record.body != nullptr);
    record.shape.reset();
    record.meshInterface.reset();
    const Vector3 scale = Abs(record.key.scale);
    switch (collider.shapeType()) {
        case ColliderShape::Box: {
            const Vector3 half = Abs(static_cast<BoxCollider&>(collider).size) * scale * 0.5f;
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            const float smallest = std::min(half.x, std::min(half.y, half.z));
            box->setMargin(std::min(btScalar(0.04f), btScalar(smallest * 0.5f)));
            record.shape = std::move(box);
            break;
        }
        case ColliderShape::Sphere: {
            const float radius =
                std::fabs(static_cast<SphereCollider&>(collider).radius) * MaxComponent(scale);
            record.shape = std::make_unique<btSphereShape>(radius);
            break;
        }
        case ColliderShape::Capsule: {
            const auto& capsule = static_cast<CapsuleCollider&>(collider);
            const int axis = std::clamp(capsule.direction, 0, 2);
            const float axisScale = scale[axis];
            const float radiusScale = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
            const float radius = std::fabs(capsule.radius) * radiusScale;
            const float length =
                std::max(0.0f, std::fabs(capsule.height) * axisScale - 2.0f * radius);
            if (axis == 0)
                record.shape = std::make_unique<btCapsuleShapeX>(radius, length);
            else if (axis == 1)
                record.shape = std::make_unique<btCapsuleShape>(radius, length);
            else
                record.shape = std::make_unique<btCapsuleShapeZ>(radius, length);
            break;
        }
        case ColliderShape::Mesh: {
            auto& mesh = static_cast<MeshCollider&>(collider);
            std::vector<Vector3> vertices = mesh.vertices;
            std::vector<int> triangles = mesh.triangles;
            if (!mesh.shape.empty() &&
                !MeshCollider::BuiltInMesh(mesh.shape, vertices, triangles)) {
                runtime.log.WarningOnce("MeshCollider.shape:" + mesh.shape,
                                        "MeshCollider on '" + collider.gameObject().name +
                                            "': unknown built-in mesh '" + mesh.shape +
                                            "'; it has no shape");
                return;
            }
            const std::string problem = MeshCollider::CheckMesh(vertices, triangles);
            if (!problem.empty()) {
                runtime.log.WarningOnce("MeshCollider:" + collider.gameObject().name,
                                        "MeshCollider on '" + collider.gameObject().name +
                                            "': " + problem + "; it has no shape");
                return;
            }
            record.meshVertices.clear();
            for (const Vector3& v : vertices)
                record.meshVertices.push_back(ToBt(v * record.key.scale));
            if (record.body) {
                auto hull = std::make_unique<btConvexHullShape>();
                for (const btVector3& v : record.meshVertices) hull->addPoint(v, false);
                hull->recalcLocalAabb();
                record.shape = std::move(hull);
            } else {
                record.meshIndices = triangles;
                auto array = std::make_unique<btTriangleIndexVertexArray>(
                    static_cast<int>(record.meshIndices.size() / 3), record.meshIndices.data(),
                    static_cast<int>(3 * sizeof(int)), static_cast<int>(record.meshVertices.size()),
                    record.meshVertices.front().m_floats, static_cast<int>(sizeof(btVector3)));
                record.shape = std::make_unique<btBvhTriangleMeshShape>(array.get(), true);
                record.meshInterface = std::move(array);
            }
            break;
        }
    }
}

void World::InsertColliderObject(ColliderRecord& record) {
    if (!record.shape) return;
    if (!record.object) {
        record.object = std::make_unique<btCollisionObject>();
        record.object->setUserIndex(kColliderObject);
        record.object->setUserPointer(&record);
    }
    record.object->setUserIndex2(record.layer);
    record.object->setUserIndex3(record.excludeLayers);
    record.object->setCollisionShape(record.shape.get());
    if (record.body) {
        record.toBody = BodyFrameFromTransform(*record.body->rigidbody).inverse() *
                        ShapeFrame(*record.collider);
        record.poseStamp =
            PoseStamp(record.collider->transform(), &record.body->rigidbody->transform());
    } else {
        record.poseStamp = PoseStamp(record.collider->transform());
    }
    record.object->setWorldTransform(ShapeFrame(*record.collider));
    if (record.collider->isTrigger) {
        record.object->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                         (record.body ? 0 : btCollisionObject::CF_STATIC_OBJECT));
        triggers.addCollisionObject(record.object.get(), record.body ? kDynamicGroup : kStaticGroup,
                                    kAllGroups);
        record.inTriggerWorld = true;
        triggerRecords.push_back(&record);
    } else {
        record.object->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
        record.object->setActivationState(ISLAND_SLEEPING);  // as Bullet does for static bodies
        dynamics.addCollisionObject(record.object.get(), kStaticGroup, kAllGroups ^ kStaticGroup);
        record.inMainWorld = true;
        ++staticEpoch;
    }
}

void World::RemoveColliderObject(ColliderRecord& record) {
    record.staticOverlaps.valid = false;
    if (!record.object) return;
    if (record.inMainWorld) ++staticEpoch;
    if (record.inTriggerWorld) {
        triggers.removeCollisionObject(record.object.get());
        std::erase(triggerRecords, &record);
    }
    if (record.inMainWorld) dynamics.removeCollisionObject(record.object.get());
    record.inTriggerWorld = false;
    record.inMainWorld = false;
}

void World::RebuildBody(BodyRecord& record) {
    record.shapeDirty = false;
    Rigidbody& rigidbody = *record.rigidbody;
    btRigidBody& body = *record.body;
    const bool wasInWorld = record.inWorld;
    btVector3 velocity = ToBt(rigidbody.pendingVelocity_);
    btVector3 angularVelocity = ToBt(rigidbody.pendingAngularVelocity_);
    if (wasInWorld) {
        velocity = body.getLinearVelocity();
        angularVelocity = body.getAngularVelocity();
        dynamics.removeRigidBody(&body);
        record.inWorld = false;
    }
    record.scale = rigidbody.transform().lossyScale();
    // The body is rebuilt where its object stands now: a switch to or from kinematic (or a new
    // mass) and a move of the object in the same frame must not leave the body behind, as
    // the pose stamp taken below would hide that move from the sync.
    const btTransform frameFromTransform = BodyFrameFromTransform(rigidbody);
    const btTransform& frame = frameFromTransform;

    // A body of one collider placed at its centre of mass uses that shape itself, as code
    // written for Bullet directly would; anything else is a compound.
    bool direct = false;
    if (record.solids.size() == 1) {
        ColliderRecord& only = *record.solids.front();
        only.toBody = frameFromTransform.inverse() * ShapeFrame(*only.collider);
        direct = only.toBody.getOrigin().length2() < 1e-12f &&
                 std::fabs(std::fabs(only.toBody.getRotation().w()) - 1.0f) < 1e-6f;
    }
    btCollisionShape* shape = &emptyShape;
    record.compound.reset();
    if (direct) {
        ColliderRecord& only = *record.solids.front();
        only.childIndex = -1;
        only.poseStamp = PoseStamp(only.collider->transform(), &rigidbody.transform());
        shape = only.shape.get();
    } else if (!record.solids.empty()) {
        record.compound = std::make_unique<btCompoundShape>(
            record.solids.size() > kCompoundTreeChildren, static_cast<int>(record.solids.size()));
        shape = record.compound.get();
        for (size_t i = 0; i < record.solids.size(); ++i) {
            ColliderRecord& child = *record.solids[i];
            child.toBody = frameFromTransform.inverse() * ShapeFrame(*child.collider);
            child.poseStamp = PoseStamp(child.collider->transform(), &rigidbody.transform());
            child.childIndex = static_cast<int>(i);
            record.compound->addChildShape(child.toBody, child.shape.get());
        }
    }
    body.setCollisionShape(shape);

    record.kinematic = rigidbody.isKinematic;
    record.mass = rigidbody.mass;
    record.centerOfMass = rigidbody.centerOfMass;
    if (record.kinematic) {
        body.setMassProps(0.0f, btVector3(0, 0, 0));
        body.setCollisionFlags((body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                               ~btCollisionObject::CF_STATIC_OBJECT);
        body.setActivationState(DISABLE_DEACTIVATION);
    } else {
        const float mass = rigidbody.mass > 0.0f ? rigidbody.mass : 1.0f;
        btVector3 inertia(0, 0, 0);
        if (record.solids.empty()) {
            inertia = btVector3(1, 1, 1) * (0.1f * mass);
        } else {
            shape->calculateLocalInertia(mass, inertia);
        }
        body.setMassProps(mass, inertia);
        body.setCollisionFlags(body.getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT |
                                                            btCollisionObject::CF_STATIC_OBJECT));
        body.forceActivationState(ACTIVE_TAG);
        body.setDeactivationTime(0.0f);
    }
    body.updateInertiaTensor();
    body.setWorldTransform(frame);
    body.setInterpolationWorldTransform(frame);
    record.freezeMask = -1;
    record.drag = -1.0f;
    record.angularDrag = -1.0f;
    ApplyBodySettings(record);
    if (record.kinematic) {
        dynamics.addRigidBody(&body, kKinematicGroup,
                              kAllGroups ^ (kStaticGroup | kKinematicGroup));
    } else {
        dynamics.addRigidBody(&body, kDynamicGroup, kAllGroups);
        body.setLinearVelocity(velocity);
        body.setAngularVelocity(angularVelocity);
    }
    body.setGravity(record.appliedGravity);
    record.inWorld = true;
    record.poseStamp = PoseStamp(rigidbody.transform());
}

void World::ApplyBodySettings(BodyRecord& record) {
    Rigidbody& rigidbody = *record.rigidbody;
    btRigidBody& body = *record.body;
    if (rigidbody.isKinematic != record.kinematic || rigidbody.mass != record.mass ||
        rigidbody.centerOfMass != record.centerOfMass) {
        record.shapeDirty = true;
        return;
    }
    const btVector3 wantedGravity =
        (rigidbody.useGravity && !rigidbody.isKinematic) ? ToBt(gravity) : btVector3(0, 0, 0);
    if (wantedGravity != record.appliedGravity || rigidbody.useGravity != record.useGravity) {
        record.appliedGravity = wantedGravity;
        record.useGravity = rigidbody.useGravity;
        body.setGravity(wantedGravity);
        body.activate(true);
    }
    const float dt = runtime.time.fixedDeltaTime;
    if (rigidbody.drag != record.drag || rigidbody.angularDrag != record.angularDrag) {
        record.drag = rigidbody.drag;
        record.angularDrag = rigidbody.angularDrag;
        body.setDamping(DampingFromDrag(rigidbody.drag, dt),
                        DampingFromDrag(rigidbody.angularDrag, dt));
    }
    const int freezeMask = rigidbody.freezeRotation ? 7
                                                    : (rigidbody.freezeRotationX ? 1 : 0) |
                                                          (rigidbody.freezeRotationY ? 2 : 0) |
                                                          (rigidbody.freezeRotationZ ? 4 : 0);
    if (freezeMask != record.freezeMask) {
        record.freezeMask = freezeMask;
        body.setAngularFactor(btVector3((freezeMask & 1) ? 0.0f : 1.0f,
                                        (freezeMask & 2) ? 0.0f : 1.0f,
                                        (freezeMask & 4) ? 0.0f : 1.0f));
        if (freezeMask == 7) body.setAngularVelocity(btVector3(0, 0, 0));
    }
}

// ---------------------------------------------------------------------------------------------
// Poses.

void World::SyncPoses() {
    structureDirty = true;
    SyncStructure();
    ++posePass;
    // The records, their colliders and their objects lie apart in memory: each is fetched a
    // few records ahead, so that the walk does not wait for one after the other.
    constexpr size_t kRecordsAhead = 8, kCollidersAhead = 4, kObjectsAhead = 2;
    const size_t count = colliders.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kRecordsAhead < count) __builtin_prefetch(colliders[i + kRecordsAhead].get());
        if (i + kCollidersAhead < count)
            __builtin_prefetch(colliders[i + kCollidersAhead]->collider);
        if (i + kObjectsAhead < count) {
            const Transform& ahead = colliders[i + kObjectsAhead]->collider->transform();
            __builtin_prefetch(&ahead);
            __builtin_prefetch(reinterpret_cast<const char*>(&ahead) + 64);
        }
        ColliderRecord& record = *colliders[i];
        if (!record.resolved) continue;
        Collider& collider = *record.collider;
        const PoseChain chain(collider.transform(),
                              record.body ? &record.body->rigidbody->transform() : nullptr);
        if (chain.chainStamp != record.chainStamp) {
            // Re-parented: it may belong to another body now (rebuilt by SyncStructure below).
            record.chainStamp = chain.chainStamp;
            const BodyRecord* before = record.body;
            Attach(record, NearestBody(collider.transform()));
            if (record.body != before) continue;
        }
        // The world scale only changes with a pose on the way to the root.
        const uint64_t worldStamp = chain.worldStamp;
        if (worldStamp != record.scaleStamp) {
            record.scale = chain.Scale();
            record.scaleStamp = worldStamp;
        }
        if (!KeyHolds(record.key, collider, record.body != nullptr, record.scale)) {
            const ShapeKey key = KeyOf(collider, record.body != nullptr);
            const bool wasSolidOnBody = record.body && !record.key.trigger && record.shape;
            if (wasSolidOnBody) {
                std::erase(record.body->solids, &record);
                record.body->shapeDirty = true;
            }
            if (record.body) std::erase(record.body->triggers, &record);
            if (key.trigger != record.key.trigger) ForgetPairsOf(record, true);
            RemoveColliderObject(record);
            record.shape.reset();
            continue;  // rebuilt by SyncStructure below
        }
        if (!record.shape) continue;
        if (collider.gameObject().layer != record.layer ||
            collider.excludeLayers != record.excludeLayers) {
            if (collider.gameObject().layer != record.layer) ++broadphase.changes;  // ray groups
            record.layer = collider.gameObject().layer;
            record.excludeLayers = collider.excludeLayers;
            if (record.object) {
                record.object->setUserIndex2(record.layer);
                record.object->setUserIndex3(record.excludeLayers);
            }
            if (record.inMainWorld) ++staticEpoch;
        }
        if (record.body && !collider.isTrigger) {  // the body's layers, written below
            BodyRecord& body = *record.body;
            if (body.layersPass != posePass) {
                body.layersPass = posePass;
                body.layersSeen = 0;
                body.layersUniform = true;
                body.solidsLayer = record.layer;
                body.solidsExcludeLayers = record.excludeLayers;
            } else if (record.layer != body.solidsLayer ||
                       record.excludeLayers != body.solidsExcludeLayers) {
                body.layersUniform = false;
            }
            ++body.layersSeen;
        }
        if (record.body) {
            const uint64_t stamp = chain.bodyStamp;
            if (stamp == record.poseStamp) continue;
            record.poseStamp = stamp;
            BodyRecord& body = *record.body;
            if (body.framePass != posePass) {  // the body's frame, once per body per sync
                body.framePass = posePass;
                body.frameInverse = BodyFrameFromTransform(*body.rigidbody).inverse();
            }
            record.toBody = body.frameInverse * chain.ShapeFrame(collider.center);
            if (!collider.isTrigger) {
                if (record.body->compound && record.childIndex >= 0) {
                    // The compound's bounds are recalculated once per body below.
                    record.body->compound->updateChildTransform(record.childIndex, record.toBody,
                                                                false);
                    record.body->boundsDirty = true;
                } else {
                    record.body->shapeDirty = true;
                }
            }
        } else if (record.object) {
            const uint64_t stamp = worldStamp;
            if (stamp == record.poseStamp) continue;
            record.poseStamp = stamp;
            record.object->setWorldTransform(chain.ShapeFrame(collider.center));
            if (record.inMainWorld) {
                dynamics.updateSingleAabb(record.object.get());
                ++staticEpoch;
            }
            if (record.inTriggerWorld) triggers.updateSingleAabb(record.object.get());
        }
    }
    for (auto& owned : bodies) {
        BodyRecord& record = *owned;
        if (!record.boundsDirty) continue;
        record.boundsDirty = false;
        if (record.compound) record.compound->recalculateLocalAabb();
    }
    structureDirty = true;
    SyncStructure();

    for (auto& owned : bodies) {
        BodyRecord& record = *owned;
        if (!record.inWorld) continue;
        ApplyBodySettings(record);
        if (record.shapeDirty) RebuildBody(record);
        // The layers of its solid colliders on the Bullet body, for the overlap tests: one
        // layer and one set of excluded layers when they all share them.
        const bool uniform = record.layersPass == posePass && record.layersUniform &&
                             record.layersSeen == record.solids.size() && !record.solids.empty();
        record.body->setUserIndex2(uniform ? record.solidsLayer : kLayersDiffer);
        record.body->setUserIndex3(uniform ? record.solidsExcludeLayers : 0);
        Rigidbody& rigidbody = *record.rigidbody;
        btRigidBody& body = *record.body;
        const uint64_t stamp = PoseStamp(rigidbody.transform());
        const bool moved = stamp != record.poseStamp;
        if (moved || record.hasMovePosition || record.hasMoveRotation) {
            btTransform frame = BodyFrameFromTransform(rigidbody);
            if (record.hasMovePosition || record.hasMoveRotation) {
                const Quaternion rotation = record.hasMoveRotation
                                                ? record.moveRotation
                                                : FromBt(body.getWorldTransform().getRotation());
                const Vector3 objectPosition = record.hasMovePosition
                                                   ? record.movePosition
                                                   : FromBt(record.ObjectPose().getOrigin());
                const Vector3 offset = rotation * (rigidbody.centerOfMass * record.scale);
                frame = MakeTransform(objectPosition + offset, rotation);
                record.writeBack = true;
                record.hasMovePosition = false;
                record.hasMoveRotation = false;
            }
            body.setWorldTransform(frame);
            if (!record.kinematic) body.setInterpolationWorldTransform(frame);
            body.activate(true);
            dynamics.updateSingleAabb(&body);
            record.poseStamp = stamp;
        }
    }
}

void World::Step(float dt) {
    dynamics.stepSimulation(dt, 0, dt);
}

void World::WriteBack() {
    for (auto& owned : bodies) {
        BodyRecord& record = *owned;
        if (!record.inWorld) continue;
        if (record.kinematic ? !record.writeBack : !record.body->isActive()) continue;
        record.writeBack = false;
        const btTransform pose = record.ObjectPose();
        Transform& transform = record.rigidbody->transform();
        transform.SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
        record.poseStamp = PoseStamp(transform);
    }
}

void World::PlaceAttachedTriggers() {
    for (auto& owned : bodies) {
        BodyRecord& record = *owned;
        if (!record.inWorld) continue;
        for (ColliderRecord* trigger : record.triggers) {
            if (!trigger->object || !trigger->inTriggerWorld) continue;
            const btTransform pose = record.body->getWorldTransform() * trigger->toBody;
            // A trigger that kept its pose keeps its bounds: its broadphase entry stays as it is.
            if (pose == trigger->object->getWorldTransform()) continue;
            trigger->object->setWorldTransform(pose);
            triggers.updateSingleAabb(trigger->object.get());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Events.

namespace {

struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    const World& world;
    const ColliderRecord& self;
    std::vector<ColliderRecord*>& found;
    // Compound bodies met in the broadphase, whose children are tested afterwards (see
    // TestCompoundChildren); null to leave them to Bullet's compound test.
    std::vector<BodyRecord*>* compounds = nullptr;
    OverlapCollector(const World& w, const ColliderRecord& s, std::vector<ColliderRecord*>& f)
        : world(w), self(s), found(f) {}

    // Whether the two colliders' layers leave the pair untested (either excludes the other).
    static bool Excluded(int xLayer, int xExclude, int yLayer, int yExclude) {
        return (xExclude & LayerBit(yLayer)) != 0 || (yExclude & LayerBit(xLayer)) != 0;
    }
    // With the layers as the poses' sync of this step took them.
    static bool Excluded(const ColliderRecord& x, const ColliderRecord& y) {
        return Excluded(x.layer, x.excludeLayers, y.layer, y.excludeLayers);
    }

    // Before the exact test: a candidate this trigger's layers leave out costs nothing more.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ContactResultCallback::needsCollision(proxy)) return false;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!object) return true;
        // The layers are read from the Bullet object itself (see World::SyncPoses), so that a
        // candidate left out costs no visit to its records.
        if (object->getUserIndex() == kColliderObject) {
            // A trigger of the same body (a car's entry and pickup zones) never pairs: leave it
            // out before the pair test rather than after.
            if (self.body &&
                static_cast<const ColliderRecord*>(object->getUserPointer())->body == self.body)
                return false;
            return !Excluded(self.layer, self.excludeLayers, object->getUserIndex2(),
                             object->getUserIndex3());
        }
        if (object->getUserIndex() == kBodyObject) {
            bool wanted = false;
            auto* body = static_cast<BodyRecord*>(object->getUserPointer());
            if (object->getUserIndex2() != kLayersDiffer) {
                wanted = !Excluded(self.layer, self.excludeLayers, object->getUserIndex2(),
                                   object->getUserIndex3());
            } else if (body->solids.empty()) {
                wanted = true;
            } else {
                for (const ColliderRecord* solid : body->solids) {
                    if (!Excluded(self, *solid)) {
                        wanted = true;
                        break;
                    }
                }
            }
            if (wanted && compounds && body->compound) {
                compounds->push_back(body);
                return false;
            }
            return wanted;
        }
        return true;
    }

    // Whether a collider the trigger touches makes a pair with it.
    bool Pairs(const ColliderRecord& other) const {
        if (&other == &self) return false;
        if (self.body && other.body == self.body) return false;  // one body does not touch itself
        if (Excluded(self, other)) return false;
        return self.body || other.body;  // static with static: no events
    }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int,
                             int indexA, const btCollisionObjectWrapper* b, int,
                             int indexB) override {
        if (point.getDistance() > 0.0f) return 0;
        const bool selfIsA = a->getCollisionObject() == self.object.get();
        ColliderRecord* other = world.ColliderOf(
            selfIsA ? b->getCollisionObject() : a->getCollisionObject(), selfIsA ? indexB : indexA);
        if (!other || !Pairs(*other)) return 0;
        found.push_back(other);
        return 0;
    }
};

// Reports whether a pair test found the two shapes touching.
struct TouchResult : btManifoldResult {
    bool touching = false;
    TouchResult(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b)
        : btManifoldResult(a, b) {}
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override {
        if (depth <= 0.0f) touching = true;
    }
};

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
                broadphase.m_sets[1].collideTVNoStackAlloc(broadphase.m_sets[1].m_root,
                                                           test.Volume(), treeStack, test);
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
