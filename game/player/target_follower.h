#pragma once
// Base of the auto-follow camera rigs: a rig hierarchy (root -> pivot -> camera) that follows
// a target in the physics step, the late step or only when asked. It finds its camera and
// pivot when created, targets the object tagged "Player" when auto-targeting is on, and keeps
// the target's rigid body for rigs that face along the target's velocity.

#include "engine/core/engine.h"

namespace engine {
class Rigidbody;
}

namespace game {

class TargetFollower : public engine::Behaviour {
public:
    enum class UpdateType { FixedUpdate, LateUpdate, ManualUpdate };

    engine::Ref<engine::GameObject> target;  // the followed object
    bool autoTargetPlayer = true;            // follow the object tagged "Player"
    UpdateType updateType = UpdateType::FixedUpdate;
    engine::Ref<engine::Rigidbody> targetRigidbody;  // the target's body, taken at the start
    engine::Ref<engine::GameObject> cam;             // the first camera on this object or below
    engine::Ref<engine::GameObject> pivot;           // the camera's parent

    virtual ~TargetFollower() = default;

    void Awake();
    void Start();
    void FixedUpdate();
    void LateUpdate();
    // Follows now, for a rig whose update type is ManualUpdate.
    void ManualUpdate();

    void SetTarget(engine::Ref<engine::GameObject> newTarget);
    // The rig's own move, with the step's duration [Units: s].
    virtual void FollowTarget(float deltaTime) = 0;

    static void Describe(engine::TypeInfo<TargetFollower>& t);

protected:
    // The rigid body of the current target, or none. The body taken at the start stands until
    // the target changes; then the new target's is taken (a body of an earlier target, or one
    // since destroyed, is never read).
    engine::Rigidbody* TargetBody();

private:
    void Step(UpdateType step);
    void FindAndTargetPlayer();

    engine::Ref<engine::GameObject> bodyOwner_;  // the target whose body targetRigidbody is
};

}  // namespace game
