#include "engine/physics/physics_world.h"

#include <algorithm>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/bullet_allocator.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world_internal.h"
#include "engine/physics/sphere_collider.h"

namespace engine::physics_internal {

// Before main, so that every block Bullet takes in this program comes from the same allocator
// it is given back to (a world may be made by any thread, at any time).
[[maybe_unused]] const bool kBulletAllocatorInstalled = InstallBulletAllocator();

btTransform MakeTransform(const Vector3& position, const Quaternion& rotation) {
    return btTransform(ToBt(rotation), ToBt(position));
}

// The frame a collider's shape is built in: its object's pose moved by the scaled centre.
btTransform ShapeFrame(const Collider& collider) {
    // The centre is scaled before it is rotated, as a point of the object would be. An unrotated
    // object at (1, 0, 0) with scale 2 and centre (0, 0.5, 0) gives a frame at (1, 1, 0).
    const Transform& t = collider.transform();
    const Quaternion rotation = t.rotation();
    const Vector3 position = t.position() + rotation * (collider.center * t.lossyScale());
    return MakeTransform(position, rotation);
}

// The frame of a body in the physics world: the object's pose moved to the centre of mass.
btTransform BodyFrameFromTransform(const Rigidbody& rigidbody) {
    // Bullet takes a body's origin as its centre of mass, so the two frames differ by the scaled
    // centerOfMass. BodyRecord::ObjectPose undoes this offset on the way back, and the two must
    // stay inverse to each other.
    const Transform& t = rigidbody.transform();
    const Quaternion rotation = t.rotation();
    const Vector3 position = t.position() + rotation * (rigidbody.centerOfMass * t.lossyScale());
    return MakeTransform(position, rotation);
}

// Records what a shape was built from, so that KeyHolds can later tell whether it must be built
// again. A field that is read by BuildShape has to be added both here and in KeyHolds, or a change
// to it goes unnoticed. Fields that do not belong to the collider's type keep their defaults.
ShapeKey KeyOf(const Collider& collider, bool onBody) {
    ShapeKey key;
    key.type = collider.shapeType();
    key.trigger = collider.isTrigger;
    // Part of the key because a mesh becomes a convex hull on a body and a triangle mesh off one,
    // so gaining or losing a body calls for another shape.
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
            // The mesh is identified by the address of its vertex storage and by its counts, which
            // costs the same for a mesh of ten vertices as for one of ten thousand.
            key.meshSource = mesh.vertices.data();
            key.meshVertices = mesh.vertices.size();
            key.meshTriangles = mesh.triangles.size();
            break;
        }
    }
    return key;
}

// Whether `key` still describes the collider: the fields compared in place, so that a
// collider that did not change builds no key (nor copies its mesh name). The collider's shape
// type is that of its class, taken once when it was added (no virtual call per step).
bool KeyHolds(const ShapeKey& key, const Collider& collider, ColliderShape shapeType, bool onBody,
              const Vector3& scale) {
    if (key.type != shapeType || key.trigger != collider.isTrigger || key.onBody != onBody ||
        key.center != collider.center || key.scale != scale) {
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

// Destruction may be requested well before the object goes away, so a collider whose own or whose
// object's destruction is pending already counts as out of the simulation.
bool Participates(const Collider& collider) {
    return collider.isActiveAndEnabled() && !collider.destroyRequested() &&
           !collider.gameObject().destroyRequested();
}

// Turns the body's frame, which sits at the centre of mass, back into the object's pose. With
// centerOfMass (0, 1, 0), scale 2 and an unrotated body at (5, 3, 0), the object is at (5, 1, 0).
// The scale is the one RebuildBody recorded.
btTransform BodyRecord::ObjectPose() const {
    const btTransform& frame = body->getWorldTransform();
    const Vector3 offset = rigidbody->centerOfMass * scale;
    return btTransform(frame.getRotation(), frame * ToBt(-offset));
}

// Null when the runtime has no Physics, when the rigidbody is not registered, and also while its
// body waits to be put into the world by RebuildBody. Callers must handle all three alike.
btRigidBody* BulletBody(Rigidbody& rigidbody) {
    auto* physics = rigidbody.runtime().TryGet<Physics>();
    if (!physics) return nullptr;
    BodyRecord* record = physics->world().BodyOf(rigidbody);
    return record && record->inWorld ? record->body.get() : nullptr;
}

// ---------------------------------------------------------------------------------------------

World::World(Runtime& owner) : runtime(owner) {
    ReserveBulletBlocks();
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

// Bodies live in chunks of 256 slots, so that they lie close together and keep their address for
// life; growing the pool adds a chunk and moves nothing. Freed slots are reused last in, first
// out.
btRigidBody* World::NewBody(const btRigidBody::btRigidBodyConstructionInfo& info) {
    constexpr size_t kChunk = 256;
    if (freeBodySlots.empty()) {
        bodyChunks.push_back(std::make_unique<BodySlot[]>(kChunk));
        // Pushed from the last slot to the first, so that popping from the back hands them out in
        // ascending address order.
        for (size_t i = kChunk; i-- > 0;) freeBodySlots.push_back(&bodyChunks.back()[i]);
    }
    BodySlot* slot = freeBodySlots.back();
    freeBodySlots.pop_back();
    return new (slot->bytes) btRigidBody(info);
}

// Only the destructor runs here; the memory stays with its chunk. The cast relies on the body's
// storage beginning at the slot's own address, which is where NewBody constructed it.
void World::FreeBody(btRigidBody* body) {
    body->~btRigidBody();
    freeBodySlots.push_back(reinterpret_cast<BodySlot*>(body));
}

// Lets a unique_ptr own a pooled body: the slot goes back to the world's list instead of to the
// heap. The world's pool must therefore outlive the records that hold bodies.
void BodyDeleter::operator()(btRigidBody* body) const {
    if (body) world->FreeBody(body);
}

World::~World() {
    CompactRecords();
    for (auto& record : colliders) {
        RemoveColliderObject(*record);
        if (record->collider) record->collider->record_ = nullptr;
    }
    for (auto& record : bodies) {
        if (record->inWorld) dynamics.removeRigidBody(record->body.get());
        if (record->rigidbody) record->rigidbody->record_ = nullptr;
    }
}

void World::CompactRecords() {
    if (emptyColliderSlots > 0) {
        std::erase(colliders, nullptr);
        for (size_t i = 0; i < colliders.size(); ++i) colliders[i]->slot = i;
        emptyColliderSlots = 0;
    }
    if (emptyBodySlots > 0) {
        std::erase(bodies, nullptr);
        for (size_t i = 0; i < bodies.size(); ++i) bodies[i]->slot = i;
        emptyBodySlots = 0;
    }
}

namespace {

// The place of a main-world object among the moving objects by layer, in its record; none
// for an object that is neither a collider's nor a body's.
MovingPlace* PlaceOf(const btBroadphaseProxy& proxy) {
    const auto* object = static_cast<const btCollisionObject*>(proxy.m_clientObject);
    if (object->getUserIndex() == kColliderObject)
        return &static_cast<ColliderRecord*>(object->getUserPointer())->movingPlace;
    if (object->getUserIndex() == kBodyObject)
        return &static_cast<BodyRecord*>(object->getUserPointer())->movingPlace;
    return nullptr;
}

// The layers of an object's solid colliders as of the last step, as pairs and triggers see
// them.
int LayersOf(const btBroadphaseProxy& proxy) {
    const auto* object = static_cast<const btCollisionObject*>(proxy.m_clientObject);
    if (object->getUserIndex() == kColliderObject) {
        const auto* record = static_cast<const ColliderRecord*>(object->getUserPointer());
        return LayerBit(record->layer);
    }
    int layers = 0;
    if (object->getUserIndex() == kBodyObject) {
        const auto* body = static_cast<const BodyRecord*>(object->getUserPointer());
        for (const ColliderRecord* solid : body->solids) layers |= LayerBit(solid->layer);
    }
    return layers;
}

MovingByLayers::Group& GroupFor(std::vector<MovingByLayers::Group>& groups, int layers) {
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& g) { return g.layers == layers; });
    if (group != groups.end()) return *group;
    groups.push_back({layers, {}});
    return groups.back();
}

}  // namespace

void MovingByLayers::Joined(btBroadphaseProxy* proxy) {
    MovingPlace* place = PlaceOf(*proxy);
    if (!place || place->group != MovingPlace::kNotFiled) return;
    place->group = MovingPlace::kJoined;
    place->index = static_cast<uint32_t>(joined.size());
    joined.push_back(proxy);
}

void MovingByLayers::Left(btBroadphaseProxy* proxy) {
    MovingPlace* place = PlaceOf(*proxy);
    if (!place || place->group == MovingPlace::kNotFiled) return;
    std::vector<btBroadphaseProxy*>& list = place->group == MovingPlace::kJoined
                                                ? joined
                                                : groups[static_cast<size_t>(place->group)].proxies;
    if (place->group != MovingPlace::kJoined) --total;
    // The last of the list takes its place.
    btBroadphaseProxy* last = list.back();
    list[place->index] = last;
    PlaceOf(*last)->index = place->index;
    list.pop_back();
    place->group = MovingPlace::kNotFiled;
}

void MovingByLayers::Refile(btBroadphaseProxy* proxy) {
    const MovingPlace* place = PlaceOf(*proxy);
    if (!place || place->group < 0) return;
    Left(proxy);
    Joined(proxy);
}

void MovingByLayers::FileJoined() {
    for (btBroadphaseProxy* proxy : joined) {
        MovingPlace& place = *PlaceOf(*proxy);
        const int layers = LayersOf(*proxy);
        if (layers == 0) {
            place.group = MovingPlace::kNotFiled;
            continue;
        }
        Group& group = GroupFor(groups, layers);
        place.group = static_cast<int>(&group - groups.data());
        place.index = static_cast<uint32_t>(group.proxies.size());
        group.proxies.push_back(proxy);
        ++total;
    }
    joined.clear();
}

std::vector<MovingByLayers::Group> MovingByLayers::FiledAfresh(const btDbvtBroadphase& broadphase) {
    std::vector<Group> groups;
    // Every proxy of the tree of moving objects is on one of the stage lists before the last.
    for (int stage = 0; stage < btDbvtBroadphase::STAGECOUNT; ++stage) {
        for (btDbvtProxy* proxy = broadphase.m_stageRoots[stage]; proxy; proxy = proxy->links[1]) {
            const int layers = LayersOf(*proxy);
            if (layers != 0) GroupFor(groups, layers).proxies.push_back(proxy);
        }
    }
    return groups;
}

const MovingByLayers& World::MovingObjectsByLayer() {
    MovingByLayers& moving = broadphase.moving;
    if (!moving.joined.empty()) moving.FileJoined();
    return moving;
}

BodyRecord* World::BodyOf(const Rigidbody& rigidbody) const {
    return rigidbody.record_;
}

// Maps a Bullet object, plus the child index reported with a contact, to a collider record. For a
// compound body the index picks from `solids`, which works because RebuildBody adds the children
// in that order. A body that uses its single shape directly has no child index, so its first solid
// is returned whatever the index says. Null means there is no collider to report.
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
    std::unique_ptr<ColliderRecord> record;
    if (spareColliderRecords.empty()) {
        record = std::make_unique<ColliderRecord>();
    } else {
        record = std::move(spareColliderRecords.back());
        spareColliderRecords.pop_back();
    }
    record->collider = &collider;
    record->shapeType = collider.shapeType();
    record->ref = Ref<Collider>(collider);
    record->id = nextId++;
    record->slot = colliders.size();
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
    // Emptied as a new record (its shape and Bullet object go back to Bullet's free lists).
    const size_t slot = record->slot;
    std::vector<ColliderRecord*> found = std::move(record->staticOverlaps.found);
    std::destroy_at(record);
    std::construct_at(record);
    found.clear();
    record->staticOverlaps.found = std::move(found);  // its room kept
    spareColliderRecords.push_back(std::move(colliders[slot]));
    ++emptyColliderSlots;
    structureDirty = true;
}

void World::AddBody(Rigidbody& rigidbody) {
    if (rigidbody.record_) return;
    std::unique_ptr<BodyRecord> record;
    if (spareBodyRecords.empty()) {
        record = std::make_unique<BodyRecord>();
    } else {
        record = std::move(spareBodyRecords.back());
        spareBodyRecords.pop_back();
    }
    record->rigidbody = &rigidbody;
    record->ref = Ref<Rigidbody>(rigidbody);
    record->id = nextId++;
    record->slot = bodies.size();
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, &emptyShape);
    record->body = std::unique_ptr<btRigidBody, BodyDeleter>(NewBody(info), BodyDeleter{this});
    record->body->setUserIndex(kBodyObject);
    record->body->setUserIndex2(kLayersDiffer);
    record->body->setUserPointer(record.get());
    record->body->setFlags(record->body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rigidbody.record_ = record.get();
    bodies.push_back(std::move(record));
    structureDirty = true;  // its first build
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
    const size_t slot = record->slot;
    std::vector<ColliderRecord*> solids = std::move(record->solids);
    std::vector<ColliderRecord*> triggers = std::move(record->triggers);
    std::destroy_at(record);
    std::construct_at(record);
    solids.clear();
    triggers.clear();
    record->solids = std::move(solids);  // their room kept
    record->triggers = std::move(triggers);
    spareBodyRecords.push_back(std::move(bodies[slot]));
    ++emptyBodySlots;
}

// Drops the pairs that involve this collider. For overlaps whose Enter was delivered, the other
// side can be queued an Exit; an overlap that was not announced goes silently. Contacts have no
// exit event and are simply dropped, so touching again counts as a new contact.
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

// Takes a collider off its body and leaves it without one. The body is marked for a rebuild only
// if a solid was removed, since triggers are no part of its shape.
void World::Detach(ColliderRecord& record) {
    BodyRecord* body = record.body;
    if (!body) return;
    if (std::erase(body->solids, &record) > 0) body->shapeDirty = true;
    std::erase(body->triggers, &record);
    RemoveColliderObject(record);
    record.body = nullptr;
    record.childIndex = -1;
}

}  // namespace engine::physics_internal
