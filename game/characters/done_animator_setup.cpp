/*
 * Turns a wanted speed and angle into two damped animator parameters. Each call advances the
 * damping by one frame's time, so Setup is meant to run once per frame; without an animator it
 * does nothing.
 */
#include "game/characters/done_animator_setup.h"

#include <utility>

#include "engine/animation/animator.h"
#include "game/characters/done_hash_ids.h"

namespace game {

DoneAnimatorSetup::DoneAnimatorSetup(engine::Ref<engine::Animator> animator,
                                     engine::Ref<DoneHashIDs> hashIds)
    : anim(std::move(animator)), hash(std::move(hashIds)) {}

void DoneAnimatorSetup::Setup(float speed, float angle) {
    if (!anim) return;
    const float deltaTime = anim->time().deltaTime;
    // An angle of 0.3 rad over 0.6 s asks for 0.5 rad/s.
    const float angularSpeed = angle / angleResponseTime;
    anim->SetFloat("Speed", speed, speedDampTime, deltaTime);
    anim->SetFloat("AngularSpeed", angularSpeed, angularSpeedDampTime, deltaTime);
}

}  // namespace game
