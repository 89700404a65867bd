/*
 * Integrates a finger drag into the drive input every frame, then lets the physics step overlay
 * held keys and pass the result to the animator and the shared base steps. Update and FixedUpdate
 * communicate only through the vertical and horizontal fields, and the drag itself is read from
 * the TouchScript statics.
 */
#include "game/player/user_input_old.h"

#include "engine/core/runtime.h"
#include "game/player/touch_script.h"

namespace game {

namespace {
constexpr float kDragRate = 10.0f;  // [Units: 1/s] input gained while dragged past the dead zone
constexpr float kDragDecay = 2.0f;  // [Units: 1/s] input lost every frame toward 0

// Grows the input while the finger is past the dead zone on one side, below the limit of 1.
float Drag(float value, float moved, float initial, float deadZone, float dt) {
    // With a start of 200 and a dead zone of 20, the finger must pass 220 to raise the value or
    // fall below 180 to lower it.
    if (moved > initial + deadZone && value < 1.0f) return value + kDragRate * dt;
    if (moved < initial - deadZone && value > -1.0f) return value - kDragRate * dt;
    return value;
}

float Decay(float value, float dt) {
    if (value > 0.0f) return value - kDragDecay * dt;
    if (value < 0.0f) return value + kDragDecay * dt;
    return value;
}
}  // namespace

void UserInputOld::Update() {
    TiltFire();
    LeftZoneDrag(time().deltaTime);
}

void UserInputOld::LeftZoneDrag(float dt) {
    const TouchScript::Statics& touch = statics<TouchScript>();
    // Lifting the finger stops the drive at once instead of letting it decay.
    if (!touch.leftScreenActive) {
        vertical = 0.0f;
        horizontal = 0.0f;
        return;
    }
    moveTouch = touch.leftTouchMove;
    initialTouch = touch.leftTouchInitial;
    horizontal = Drag(horizontal, moveTouch.x, initialTouch.x, deadZoneXSlow, dt);
    vertical = Drag(vertical, moveTouch.y, initialTouch.y, deadZoneYSlow, dt);
    // Decay also acts during a drag, so the net growth is 10 - 2 = 8 per second, or 0.16 in a 0.02
    // s frame. Inside the dead zone only the decay remains, and the input drifts back toward 0.
    horizontal = Decay(horizontal, dt);
    vertical = Decay(vertical, dt);
}

void UserInputOld::FixedUpdate() {
    // Update rewrites both inputs each frame, so held keys have to be applied again in every
    // physics step.
    ApplyKeyOverrides();
    if (!cam) {
        log().WarningOnce(
            "UserInputOld.cam",
            "UserInputOld on '" + gameObject().name +
                "': no camera (cam unset and no main camera); the player stands still");
        return;
    }
    if (aim) {
        AimStep();
        if (anim) {
            anim->SetFloat("Forward", vertical);
            anim->SetFloat("Strafe", horizontal);
        }
        move = engine::vec3::zero;
        TurnBody(time().deltaTime);
        ComputeMove();
    }
    if (anim) {
        anim->SetFloat("Forward", vertical);
        anim->SetFloat("Turn", horizontal);
    }
    FinishStep();
}

void UserInputOld::Describe(engine::TypeInfo<UserInputOld>& t) {
    t.Name("UserInputOld");
    DescribeShared(t);
}

}  // namespace game
