/*
 * Settles the target first and tests its body afterwards, so a player found in a physics step can
 * already be followed in that same step.
 */
#include "game/player/follow_target.h"

#include "engine/core/runtime.h"
#include "engine/physics/rigidbody.h"

namespace game {

void FollowTarget::Start() {
    if (autoTargetPlayer) FindTargetPlayer();
}

void FollowTarget::SetTarget(engine::Ref<engine::GameObject> newTransform) {
    target = newTransform;
}

void FollowTarget::FindTargetPlayer() {
    if (target) return;
    // Goes through the virtual SetTarget, so a derived rig that overrides it also sees the
    // automatic choice. With no tagged object the target stays empty.
    if (engine::GameObject* player = runtime().FindWithTag("Player")) SetTarget(player);
}

void FollowTarget::FixedUpdate() {
    // Only a missing target is replaced: an inactive one is still followed.
    if (autoTargetPlayer && (!target || !target->activeInHierarchy())) FindTargetPlayer();
    if (!target) return;
    const auto* body = target->GetComponent<engine::Rigidbody>();
    if (body && !body->isKinematic) Follow(time().deltaTime);
}

void FollowTarget::Describe(engine::TypeInfo<FollowTarget>& t) {
    t.Name("FollowTarget");
    t.Field("target", &FollowTarget::target);
    t.Field("autoTargetPlayer", &FollowTarget::autoTargetPlayer);
}

}  // namespace game
