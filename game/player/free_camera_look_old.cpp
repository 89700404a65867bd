/*
 * Turns the rig from the two mouse axes: Update stores them in x and y, and orbit::ApplyTurn
 * smooths them, yaws the root and tilts the pivot. Position is handled apart from that, in Follow,
 * which the base calls from the physics step. While lockCursor is set the cursor is locked on
 * waking, and disabling the rig always unlocks it.
 */
#include "game/player/free_camera_look_old.h"

#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "game/player/orbit_turn.h"

namespace game {

void FreeCameraLookOld::Awake() {
    Pivot::Awake();
    FindCamera();
    if (lockCursor) runtime().Get<engine::Input>().SetCursorLocked(true);
}

void FreeCameraLookOld::Update() {
    Pivot::Update();
    engine::Input& input = runtime().Get<engine::Input>();
    x = input.GetAxis("Mouse X");
    y = input.GetAxis("Mouse Y");
    orbit::ApplyTurn(*this, time().deltaTime);
    // Releasing the left button takes the lock again, so a click in the view restores it after
    // something else has freed the cursor.
    if (lockCursor && input.GetMouseButtonUp(engine::MouseButton::Left))
        input.SetCursorLocked(true);
}

void FreeCameraLookOld::Follow(float deltaTime) {
    orbit::FollowPosition(*this, deltaTime);
}

void FreeCameraLookOld::OnDisable() {
    runtime().Get<engine::Input>().SetCursorLocked(false);
}

void FreeCameraLookOld::Describe(engine::TypeInfo<FreeCameraLookOld>& t) {
    t.Inherit<Pivot>();
    t.Name("FreeCameraLookOld");
    t.Field("moveSpeed", &FreeCameraLookOld::moveSpeed, {0, 1000});
    t.Field("turnSpeed", &FreeCameraLookOld::turnSpeed, {0, 1000});
    t.Field("turnSmoothing", &FreeCameraLookOld::turnSmoothing, {0, 100});
    t.Field("tiltMax", &FreeCameraLookOld::tiltMax, {-360, 360});
    t.Field("tiltMin", &FreeCameraLookOld::tiltMin, {-360, 360});
    t.Field("lockCursor", &FreeCameraLookOld::lockCursor);
    t.Field("lookAngle", &FreeCameraLookOld::lookAngle, {-36000, 36000});
    t.Field("tiltAngle", &FreeCameraLookOld::tiltAngle, {-360, 360});
}

}  // namespace game
