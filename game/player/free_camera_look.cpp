#include "game/player/free_camera_look.h"

#include <cmath>

#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "game/player/orbit_turn.h"
#include "game/player/touch_script.h"

namespace game {

void FreeCameraLook::Awake() {
    Pivot::Awake();
    FindCamera();
}

namespace {

// The right stick at full travel turns the view as a drag of this many pixels from where it
// went down would (through the rig's dividers: about 150 degrees a second at the City's).
constexpr float kPadDragX = 300.0f;  // [Units: px]
constexpr float kPadDragY = 200.0f;  // [Units: px]

}  // namespace

void FreeCameraLook::Update() {
    const TouchScript::Statics& touch = statics<TouchScript>();
    // Without a finger in the right half the rig keeps its orientation, unless the gamepad's
    // right stick turns it.
    if (!touch.rightScreenActive) {
        touchHeld_ = false;
        PadTurn();
        return;
    }
    Pivot::Update();
    if (!touchHeld_ || touch.rightTouchInitial != touchStart_) StartTouch();
    TouchTurn();
}

void FreeCameraLook::StartTouch() {
    const TouchScript::Statics& touch = statics<TouchScript>();
    touchHeld_ = true;
    touchStart_ = touch.rightTouchInitial;
    // The first move is measured from the touch-down point: a finger that has already moved turns
    // the view at once, while a still one matches neither comparison in TouchTurn and keeps speed
    // 0.
    lastTouchPos = touch.rightTouchInitial;
    x = y = 0.0f;
    smoothX = smoothY = 0.0f;
    // These are SmoothDamp's own state; left over, they would go on pushing the smoothed speed
    // after x and y are cleared.
    smoothXVelocity = smoothYVelocity = 0.0f;
}

void FreeCameraLook::TouchTurn() {
    const TouchScript::Statics& touch = statics<TouchScript>();
    const float dt = time().deltaTime;
    moveTouch = touch.rightTouchMove;
    initialTouch = touch.rightTouchInitial;
    // A zero divider is refused at load; one set to 0 from code adds no offset speed.
    mouseDiffX =
        mouseDiffDividerX != 0.0f ? (moveTouch.x - initialTouch.x) / mouseDiffDividerX : 0.0f;
    mouseDiffY =
        mouseDiffDividerY != 0.0f ? (moveTouch.y - initialTouch.y) / mouseDiffDividerY : 0.0f;

    // The latest move sets the sign of the constant part, the whole drag that of the offset part.
    // An equal position changes nothing, so a finger held still after a drag keeps turning. With
    // xSpeed 2, divider 50 and dt 0.02, moving right at 100 px from the start gives 2 + 2 x 0.02 =
    // 2.04.
    if (moveTouch.x > lastTouchPos.x) {
        x = xSpeed + mouseDiffX * dt;
    } else if (moveTouch.x < lastTouchPos.x) {
        x = mouseDiffX * dt - xSpeed;
    }
    if (moveTouch.y > lastTouchPos.y) {
        y = ySpeed + mouseDiffY * dt;
    } else if (moveTouch.y < lastTouchPos.y) {
        y = mouseDiffY * dt - ySpeed;
    }
    lastTouchPos = moveTouch;
    orbit::ApplyTurn(*this, dt);
}

void FreeCameraLook::PadTurn() {
    const engine::Input& input = runtime().Get<engine::Input>();
    const float stickX = input.GetPadAxis(engine::PadAxis::RightX);
    const float stickY = input.GetPadAxis(engine::PadAxis::RightY);
    if (stickX == 0.0f && stickY == 0.0f && !padTurning_) return;
    Pivot::Update();
    const float dt = time().deltaTime;
    x = mouseDiffDividerX != 0.0f ? stickX * kPadDragX / mouseDiffDividerX * dt : 0.0f;
    y = mouseDiffDividerY != 0.0f ? stickY * kPadDragY / mouseDiffDividerY * dt : 0.0f;
    orbit::ApplyTurn(*this, dt);
    // Once the stick is let go the turn eases out through the smoothing, then stops.
    constexpr float kStill = 1e-4f;
    padTurning_ =
        x != 0.0f || y != 0.0f || std::abs(smoothX) > kStill || std::abs(smoothY) > kStill;
}

void FreeCameraLook::Follow(float deltaTime) {
    orbit::FollowPosition(*this, deltaTime);
}

void FreeCameraLook::OnDisable() {
    runtime().Get<engine::Input>().SetCursorLocked(false);
}

void FreeCameraLook::Describe(engine::TypeInfo<FreeCameraLook>& t) {
    t.Inherit<Pivot>();
    t.Name("FreeCameraLook");
    t.Field("moveSpeed", &FreeCameraLook::moveSpeed, {0, 1000});
    t.Field("turnSpeed", &FreeCameraLook::turnSpeed, {0, 1000});
    t.Field("turnSmoothing", &FreeCameraLook::turnSmoothing, {0, 100});
    t.Field("tiltMax", &FreeCameraLook::tiltMax, {-360, 360});
    t.Field("tiltMin", &FreeCameraLook::tiltMin, {-360, 360});
    t.Field("lookAngle", &FreeCameraLook::lookAngle, {-36000, 36000});
    t.Field("tiltAngle", &FreeCameraLook::tiltAngle, {-360, 360});
    t.Field("xSpeed", &FreeCameraLook::xSpeed, {-10000, 10000});
    t.Field("ySpeed", &FreeCameraLook::ySpeed, {-10000, 10000});
    t.Field("mouseDiffDividerX", &FreeCameraLook::mouseDiffDividerX, {0, 10000});
    t.Field("mouseDiffDividerY", &FreeCameraLook::mouseDiffDividerY, {0, 10000});
    t.Check([](const FreeCameraLook& c) -> std::string {
        if (c.mouseDiffDividerX == 0.0f)
            return "mouseDiffDividerX must not be 0: it divides the drag in pixels";
        if (c.mouseDiffDividerY == 0.0f)
            return "mouseDiffDividerY must not be 0: it divides the drag in pixels";
        return {};
    });
}

}  // namespace game
