/*
 * Funnels the physics, late and manual entry points into one Step, which lets through only the one
 * matching updateType, renews a lost target and then calls the derived rig's FollowTarget. The
 * target's rigid body is looked up again only when a rig asks for it after the target has changed.
 */
#include "game/player/target_follower.h"

#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"

namespace game {

void TargetFollower::Describe(engine::TypeInfo<TargetFollower>& t) {
    t.Name("TargetFollower");
    t.Field("target", &TargetFollower::target);
    t.Field("autoTargetPlayer", &TargetFollower::autoTargetPlayer);
    t.Field("updateType", &TargetFollower::updateType,
            {{"FixedUpdate", UpdateType::FixedUpdate},
             {"LateUpdate", UpdateType::LateUpdate},
             {"ManualUpdate", UpdateType::ManualUpdate}});
    t.Operation("ManualUpdate", &TargetFollower::ManualUpdate);
}

void TargetFollower::Awake() {
    if (auto* camera = GetComponentInChildren<engine::Camera>(true)) {
        cam = &camera->gameObject();
        // A camera without a parent leaves pivot as it was.
        if (engine::Transform* parent = camera->transform().parent()) pivot = &parent->gameObject();
    }
}

void TargetFollower::Start() {
    if (autoTargetPlayer) FindAndTargetPlayer();
    if (!target) return;
    targetRigidbody = target->GetComponent<engine::Rigidbody>();
    bodyOwner_ = target;
}

void TargetFollower::FixedUpdate() {
    Step(UpdateType::FixedUpdate);
}
void TargetFollower::LateUpdate() {
    Step(UpdateType::LateUpdate);
}
void TargetFollower::ManualUpdate() {
    Step(UpdateType::ManualUpdate);
}

void TargetFollower::Step(UpdateType step) {
    if (step != updateType) return;
    // With auto-targeting off, or no player found, the target can still be null when FollowTarget
    // is called, so each rig must check it.
    if (autoTargetPlayer && (!target || !target->activeSelf())) FindAndTargetPlayer();
    FollowTarget(time().deltaTime);
}

void TargetFollower::FindAndTargetPlayer() {
    // With no object tagged "Player" the rig keeps what it has.
    if (engine::GameObject* player = runtime().FindWithTag("Player")) SetTarget(player);
}

void TargetFollower::SetTarget(engine::Ref<engine::GameObject> newTarget) {
    // The body is not touched here; TargetBody notices the change on its next call.
    target = newTarget;
}

engine::Rigidbody* TargetFollower::TargetBody() {
    if (!target) return nullptr;
    // Compares owners rather than testing the body for null, so a target without a body is
    // searched once, not on every call.
    if (bodyOwner_.get() != target.get()) {
        targetRigidbody = target->GetComponent<engine::Rigidbody>();
        bodyOwner_ = target;
    }
    return targetRigidbody.get();
}

}  // namespace game
