#include "engine/physics/physics_world.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics_world_internal.h"

namespace engine::physics_internal {

namespace {

constexpr uint64_t kStampSeed = 1469598103934665603ull;

uint64_t FoldStamp(uint64_t stamp, const Transform& t) {
    return (stamp ^ (t.poseVersion() * 0x9E3779B97F4A7C15ull + reinterpret_cast<uintptr_t>(&t))) *
           1099511628211ull;
}
}  // namespace

uint64_t PoseStamp(const Transform& transform, const Transform* stop) {
    uint64_t stamp = kStampSeed;
    for (const Transform* t = &transform; t && t != stop; t = t->parent())
        stamp = FoldStamp(stamp, *t);
    return stamp;
}

// ---------------------------------------------------------------------------------------------
// Poses.

void World::SyncPoses() {
    // Only what was added, re-attached or reshaped since is built (each of those marks the
    // structure dirty): a walk of every collider and body for nothing would cost a crowd.
    SyncStructure();
    ++posePass;
    // The records, their colliders and their objects lie apart in memory: each is fetched a
    // few records ahead, so that the walk does not wait for one after the other.
    constexpr size_t kRecordsAhead = 8, kCollidersAhead = 4, kObjectsAhead = 2;
    const size_t count = colliders.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kRecordsAhead < count) {
            // Its first three lines: the stamps, then the shape key compared at every step.
            const char* ahead = reinterpret_cast<const char*>(colliders[i + kRecordsAhead].get());
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
            __builtin_prefetch(ahead + 128);
        }
        if (i + kCollidersAhead < count) {
            // The collider's described fields run into its second line.
            const char* ahead =
                reinterpret_cast<const char*>(colliders[i + kCollidersAhead]->collider);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        if (i + kObjectsAhead < count) {
            const Transform& ahead = colliders[i + kObjectsAhead]->collider->transform();
            __builtin_prefetch(&ahead);
            __builtin_prefetch(reinterpret_cast<const char*>(&ahead) + 64);
        }
        ColliderRecord& record = *colliders[i];
        if (!record.resolved) continue;
        Collider& collider = *record.collider;
        const Transform& transform = collider.transform();
        // Nothing on the way to the root moved nor changed parent: the world pose, the scale
        // and the body stand as they were.
        const uint64_t worldStamp = WorldStamp(transform);
        const bool worldMoved = worldStamp != record.worldStamp;
        if (worldMoved) {
            record.worldStamp = worldStamp;
            record.scale = transform.lossyScale();
            if (ChainStamp(transform) != record.chainStamp) {
                // Re-parented: it may belong to another body now (rebuilt by SyncStructure
                // below).
                record.chainStamp = ChainStamp(transform);
                const BodyRecord* before = record.body;
                Attach(record, NearestBody(transform));
                if (record.body != before) continue;
            }
        }
        if (!KeyHolds(record.key, collider, record.shapeType, record.body != nullptr,
                      record.scale)) {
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
            structureDirty = true;
            continue;  // rebuilt by SyncStructure below
        }
        if (!record.shape) continue;
        if (collider.gameObject().layer != record.layer ||
            collider.excludeLayers != record.excludeLayers) {
            if (collider.gameObject().layer != record.layer) {
                ++broadphase.changes;  // the rays' grid of moving objects keeps their layers
                if (record.inMainWorld) {
                    broadphase.moving.Refile(record.object->getBroadphaseHandle());
                } else if (record.body && !collider.isTrigger && record.body->inWorld) {
                    broadphase.moving.Refile(record.body->body->getBroadphaseHandle());
                }
            }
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
            if (!worldMoved) continue;
            const uint64_t stamp = PoseStamp(transform, &record.body->rigidbody->transform());
            if (stamp == record.poseStamp) continue;
            record.poseStamp = stamp;
            BodyRecord& body = *record.body;
            if (body.framePass != posePass) {  // the body's frame, once per body per sync
                body.framePass = posePass;
                body.frameInverse = BodyFrameFromTransform(*body.rigidbody).inverse();
            }
            record.toBody = body.frameInverse * ShapeFrame(collider);
            if (!collider.isTrigger) {
                if (record.body->compound && record.childIndex >= 0) {
                    KeptBoundsCompound& compound = *record.body->compound;
                    if (compound.getDynamicAabbTree()) {
                        compound.updateChildTransform(record.childIndex, record.toBody, false);
                    } else {  // what updateChildTransform does without a tree of children
                        compound.getChildList()[record.childIndex].m_transform = record.toBody;
                    }
                    // The compound's bounds are recalculated, once per body below, only when
                    // the child's may leave them: its own bounds turned with it (which
                    // enclose what Bullet's bounds of the turned shape enclose), with a
                    // little room for rounding.
                    const btMatrix3x3& basis = record.toBody.getBasis();
                    const btVector3& own = record.ownBoundsExtent;
                    constexpr btScalar kRounding = 1e-4f;
                    const btVector3 extent(basis[0].absolute().dot(own) + kRounding,
                                           basis[1].absolute().dot(own) + kRounding,
                                           basis[2].absolute().dot(own) + kRounding);
                    if (!compound.Holds(record.toBody * record.ownBoundsCentre, extent))
                        record.body->boundsDirty = true;
                } else {
                    record.body->shapeDirty = true;
                    structureDirty = true;
                }
            }
        } else if (record.object) {
            if (worldStamp == record.poseStamp) continue;
            record.poseStamp = worldStamp;
            record.object->setWorldTransform(ShapeFrame(collider));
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
        // Kept a little wider than its children, so that a child moving a little inside
        // them (an idle limb) does not recalculate them at every step.
        if (record.compound) record.compound->RecalculateWidened();
    }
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
        // Any pose set by code on the way to the root places the body, even to where it is.
        const uint64_t stamp = PoseStamp(rigidbody.transform(), nullptr);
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
        if (!owned) continue;  // removed since the sync: its slot is closed up at the next
        BodyRecord& record = *owned;
        if (!record.inWorld) continue;
        if (record.kinematic ? !record.writeBack : !record.body->isActive()) continue;
        record.writeBack = false;
        const btTransform pose = record.ObjectPose();
        Transform& transform = record.rigidbody->transform();
        transform.SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
        record.poseStamp = PoseStamp(transform, nullptr);
    }
}

void World::PlaceAttachedTriggers() {
    for (auto& owned : bodies) {
        if (!owned) continue;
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

}  // namespace engine::physics_internal
