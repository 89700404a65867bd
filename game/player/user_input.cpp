/*
 * Each physics step reads the axes, lets the continuous-fire latch shoot, overlays held keys, and
 * then runs the base class steps that aim, turn and move. TurnBody runs before FinishStep, so the
 * body turns toward the look position stored by the previous step.
 */
#include "game/player/user_input.h"

#include "engine/core/runtime.h"
#include "engine/input/input.h"

namespace game {

void UserInput::FixedUpdate() {
    const engine::Input& input = runtime().Get<engine::Input>();
    vertical = input.GetAxis("Vertical");
    horizontal = input.GetAxis("Horizontal");
    // Calling this every step is fine: Trigger ignores it until ResetShoot has cleared the pending
    // shot.
    if (activateShooting) Trigger();
    ApplyKeyOverrides();
    // Input and latched fire above need no camera, but AimStep and ComputeMove dereference it.
    if (!cam) {
        log().WarningOnce(
            "UserInput.cam",
            "UserInput on '" + gameObject().name +
                "': no camera (cam unset and no main camera); the player stands still");
        return;
    }
    if (aim) AimStep();

    const float dt = time().deltaTime;
    move = engine::vec3::zero;
    TurnBody(dt);
    if (anim) {
        anim->SetFloat("Forward", vertical);
        anim->SetFloat("Turn", horizontal);
    }
    ComputeMove();
    FinishStep();
}

void UserInput::FireWeaponActive() {
    activateShooting = true;
}

void UserInput::Describe(engine::TypeInfo<UserInput>& t) {
    t.Name("UserInput");
    DescribeShared(t);
    t.Field("activateShooting", &UserInput::activateShooting);
    t.Operation("FireWeaponActive", &UserInput::FireWeaponActive);
}

}  // namespace game
