/*
 * Keeps the Bullet worlds in line with the engine's collider and body records. SyncStructure
 * drives it: queued colliders are given their owning body, missing shapes are built, then a solid
 * shape goes to its body for RebuildBody, while a trigger or a bodiless solid enters a world as an
 * object of its own. Dirty flags hand work from one stage to the next, so the order of attaching,
 * shaping, inserting and rebuilding matters. ApplyBodySettings writes changed Rigidbody fields
 * straight to Bullet, but leaves mass, kinematic state and centre of mass to a rebuild.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/physics_world_internal.h"
#include "engine/physics/sphere_collider.h"

namespace engine::physics_internal {

namespace {

Vector3 Abs(const Vector3& v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

float MaxComponent(const Vector3& v) {
    return std::max(v.x, std::max(v.y, v.z));
}

// Bullet's damping keeps (1 - d)^dt of the velocity per step; drag keeps 1 - drag * dt.
btScalar DampingFromDrag(float drag, float dt) {
    // The test on dt also guards the division by dt below.
    if (drag <= 0.0f || dt <= 0.0f) return 0.0f;
    // With drag 1 and dt 0.02, kept is 0.98 and the result is 1 - 0.98^50, about 0.636; Bullet's
    // own formula then gives back 0.98 per step.
    const float kept = 1.0f - drag * dt;
    // Drag that would use up the whole velocity within a step becomes full damping. A negative
    // base must not reach pow, where a fractional exponent gives NaN.
    if (kept <= 0.0f) return 1.0f;
    return std::clamp(1.0f - std::pow(kept, 1.0f / dt), 0.0f, 1.0f);
}

}  // namespace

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

// Makes nearest the collider's owner; null means that it stands alone. The resolved flag lets a
// new record through even though its null body already equals a null nearest. Detach and
// RemoveColliderObject run before record.body is overwritten, so that they still see the old
// owner.
void World::Attach(ColliderRecord& record, BodyRecord* nearest) {
    if (record.resolved && nearest == record.body) return;
    Detach(record);
    RemoveColliderObject(record);
    record.body = nearest;
    record.resolved = true;
    record.shape.reset();  // rebuilt for its new owner
    structureDirty = true;
}

// Colliders are handled before bodies because RebuildBody reads the finished shapes of its solids.
// Marking the body and rebuilding at the end also means that one gaining five colliders in a pass
// is rebuilt once, not five times.
void World::SyncStructure() {
    CompactRecords();
    if (!attachmentsDirty && !structureDirty) return;
    structureDirty = false;
    if (attachmentsDirty) ResolveAttachments();
    for (auto& owned : colliders) {
        ColliderRecord& record = *owned;
        // A record that has its shape is up to date; Attach drops the shape to ask for a new one.
        if (record.shape || !record.resolved) continue;
        BuildShape(record);
        // A mesh that was refused has no shape. Its collider enters neither world and is tried
        // again on a later pass.
        if (!record.shape) continue;
        if (record.body && !record.collider->isTrigger) {
            // RebuildBody makes one compound child per entry, so a record listed twice would put
            // its shape into the body twice.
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

// Makes the Bullet shape with the collider's scale worked into its dimensions, and notes the layer
// and key it was built from. On a mesh that can't be used it returns with record.shape null.
void World::BuildShape(ColliderRecord& record) {
    Collider& collider = *record.collider;
    record.staticOverlaps.valid = false;
    record.layer = collider.gameObject().layer;
    record.excludeLayers = collider.excludeLayers;
    record.key = KeyOf(collider, record.body != nullptr);
    // The triangle mesh shape keeps a plain pointer to its mesh interface, so the shape is
    // released first.
    record.shape.reset();
    record.meshInterface.reset();
    // Boxes, spheres and capsules look the same mirrored, so the sign of the scale is dropped for
    // them. The mesh case uses the signed scale, as mirroring does change a mesh.
    const Vector3 scale = Abs(record.key.scale);
    switch (collider.shapeType()) {
        case ColliderShape::Box: {
            // Bullet takes half extents: size (2, -1, 4) at scale (1, 2, 1) gives (1, 1, 2).
            const Vector3 half = Abs(static_cast<BoxCollider&>(collider).size) * scale * 0.5f;
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            const float smallest = std::min(half.x, std::min(half.y, half.z));
            // Bullet takes the margin out of the half extents, so it has to stay below the
            // smallest one. A box 0.05 thick has a half extent of 0.025 and gets 0.0125 instead of
            // 0.04.
            box->setMargin(std::min(btScalar(0.04f), btScalar(smallest * 0.5f)));
            record.shape = std::move(box);
            break;
        }
        case ColliderShape::Sphere: {
            // A sphere can't be stretched, so the largest axis decides: radius 0.5 at scale (1, 3,
            // 2) gives 1.5.
            const float radius =
                std::fabs(static_cast<SphereCollider&>(collider).radius) * MaxComponent(scale);
            record.shape = std::make_unique<btSphereShape>(radius);
            break;
        }
        case ColliderShape::Capsule: {
            const auto& capsule = static_cast<CapsuleCollider&>(collider);
            // The clamp keeps the index into scale valid when the direction is out of range.
            const int axis = std::clamp(capsule.direction, 0, 2);
            const float axisScale = scale[axis];
            const float radiusScale = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
            const float radius = std::fabs(capsule.radius) * radiusScale;
            // Bullet's length runs between the centres of the two caps, while height includes the
            // caps: height 2 and radius 0.5 give 1. A height below the diameter gives 0, which
            // leaves a sphere.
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
            // Local copies let a built-in mesh fill them without changing the component's own
            // arrays.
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
            // Bullet's BVH triangle mesh is meant for objects that don't move, so a mesh on a body
            // becomes its convex hull and any hollows are filled. Points are added without
            // updating the bounds, which makes the single recalculation afterwards necessary.
            if (record.body) {
                auto hull = std::make_unique<btConvexHullShape>();
                for (const btVector3& v : record.meshVertices) hull->addPoint(v, false);
                hull->recalcLocalAabb();
                record.shape = std::move(hull);
            } else {
                // Bullet reads indices and vertices in place. Both arrays therefore live in the
                // record and must not be resized or changed while the shape exists. The vertex
                // stride is that of btVector3, which steps over its fourth float.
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

// Adds a trigger, or a solid without a body, to its world. It doesn't check whether the object is
// already in one; Attach takes it out beforehand.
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
        // The collider's place as seen from its body: with no rotation, a body at x = 5 and a
        // collider at x = 7 give 2 along x.
        record.toBody = BodyFrameFromTransform(*record.body->rigidbody).inverse() *
                        ShapeFrame(*record.collider);
        record.poseStamp =
            PoseStamp(record.collider->transform(), &record.body->rigidbody->transform());
    } else {
        record.poseStamp = WorldStamp(record.collider->transform());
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
        // Taking the static group out of the mask keeps two static solids from forming a pair.
        dynamics.addCollisionObject(record.object.get(), kStaticGroup, kAllGroups ^ kStaticGroup);
        record.inMainWorld = true;
        // Goes up whenever a static solid enters or leaves the main world.
        ++staticEpoch;
    }
}

// Takes the object out of whichever world holds it but keeps it for the next insertion. Calling it
// for a record that was not inserted does no harm.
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
    // A body not yet in the world starts from the pending velocities; one already there keeps the
    // velocity Bullet has for it.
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
        // The offset must be under 1e-6 in length. The absolute value of w accepts both signs, as
        // a quaternion and its negative are the same rotation.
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
        record.compound = std::make_unique<KeptBoundsCompound>(
            record.solids.size() > kCompoundTreeChildren, static_cast<int>(record.solids.size()));
        shape = record.compound.get();
        for (size_t i = 0; i < record.solids.size(); ++i) {
            ColliderRecord& child = *record.solids[i];
            child.toBody = frameFromTransform.inverse() * ShapeFrame(*child.collider);
            child.poseStamp = PoseStamp(child.collider->transform(), &rigidbody.transform());
            // Children are added in the order of solids, so this index finds the record again from
            // a Bullet child.
            child.childIndex = static_cast<int>(i);
            btVector3 lo, hi;
            child.shape->getAabb(btTransform::getIdentity(), lo, hi);
            child.ownBoundsCentre = (lo + hi) * 0.5f;
            child.ownBoundsExtent = (hi - lo) * 0.5f;
            record.compound->addChildShape(child.toBody, child.shape.get());
        }
    }
    body.setCollisionShape(shape);

    // These must be stored before ApplyBodySettings runs below, or it would see a difference, mark
    // the body dirty again and return early.
    record.kinematic = rigidbody.isKinematic;
    record.mass = rigidbody.mass;
    record.centerOfMass = rigidbody.centerOfMass;
    if (record.kinematic) {
        // Setting zero mass makes Bullet flag the body as static, so that flag is cleared
        // afterwards.
        body.setMassProps(0.0f, btVector3(0, 0, 0));
        body.setCollisionFlags((body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                               ~btCollisionObject::CF_STATIC_OBJECT);
        body.setActivationState(DISABLE_DEACTIVATION);
    } else {
        // Zero mass would make the body static in Bullet, so zero or less counts as 1.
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
        // Plain setActivationState has no effect on a body in DISABLE_DEACTIVATION, the state left
        // from being kinematic.
        body.forceActivationState(ACTIVE_TAG);
        body.setDeactivationTime(0.0f);
    }
    body.updateInertiaTensor();
    body.setWorldTransform(frame);
    // Bullet works out a kinematic body's velocity from the difference between the two transforms,
    // so equal ones keep the rebuild from looking like motion.
    body.setInterpolationWorldTransform(frame);
    // A real mask lies between 0 and 7, so -1 makes ApplyBodySettings write the rotation limits
    // anew; the drag values are reset to the same end.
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
    // Adding a dynamic body gives it the world's gravity, so the body's own has to be set after
    // that.
    body.setGravity(record.appliedGravity);
    record.inWorld = true;
    record.poseStamp = PoseStamp(rigidbody.transform(), nullptr);
}

// Writes only what differs from the values last applied. A change of mass, kinematic state or
// centre of mass just marks the body; RebuildBody calls this again and the other settings are
// applied then.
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
        // A sleeping body would otherwise hang in place after its gravity is switched on.
        body.activate(true);
    }
    const float dt = runtime.time.fixedDeltaTime;
    if (rigidbody.drag != record.drag || rigidbody.angularDrag != record.angularDrag) {
        record.drag = rigidbody.drag;
        record.angularDrag = rigidbody.angularDrag;
        body.setDamping(DampingFromDrag(rigidbody.drag, dt),
                        DampingFromDrag(rigidbody.angularDrag, dt));
    }
    // One bit per axis: x and z frozen give 5, hence a factor of (0, 1, 0). freezeRotation
    // overrides the single axes.
    const int freezeMask = rigidbody.freezeRotation ? 7
                                                    : (rigidbody.freezeRotationX ? 1 : 0) |
                                                          (rigidbody.freezeRotationY ? 2 : 0) |
                                                          (rigidbody.freezeRotationZ ? 4 : 0);
    if (freezeMask != record.freezeMask) {
        record.freezeMask = freezeMask;
        body.setAngularFactor(btVector3((freezeMask & 1) ? 0.0f : 1.0f,
                                        (freezeMask & 2) ? 0.0f : 1.0f,
                                        (freezeMask & 4) ? 0.0f : 1.0f));
        // The factor only scales later turning impulses, so spin the body already has is stopped
        // here.
        if (freezeMask == 7) body.setAngularVelocity(btVector3(0, 0, 0));
    }
}

}  // namespace engine::physics_internal
