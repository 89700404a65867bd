/*
 * Keeps an overhead rig above a player object and, when there is a target, draws it toward that
 * target. FollowTarget first refreshes the references through LookUp and goes on to Track when
 * that succeeds. Track snaps to the player, works out one wanted rotation from the player's
 * facing, and applies it with the helpers shared with AutoCam.
 */
#include "game/player/auto_cam_new.h"

#include "engine/animation/animator.h"
#include "engine/render/camera.h"
#include "game/player/auto_cam.h"

namespace game {

using engine::Vector3;

// mainCamera and animator are left out because LookUp sets them again in each step that gets that
// far.
void AutoCamNew::Describe(engine::TypeInfo<AutoCamNew>& t) {
    t.Inherit<TargetFollower>();
    t.Name("AutoCamNew");
    DescribeAutoCamTuning(t);
    t.Field("m_CurrentTurnAmount", &AutoCamNew::m_CurrentTurnAmount, {-1000, 1000});
    t.Field("m_RollUp", &AutoCamNew::m_RollUp, {-1000, 1000});
    t.Field("player", &AutoCamNew::player);
    t.Field("aiming", &AutoCamNew::aiming);
    t.Field("moveJoystick", &AutoCamNew::moveJoystick);
}

bool AutoCamNew::LookUp() {
    const std::string& name = gameObject().name;
    if (!player) {
        // The key carries the object's name, so rigs with different names each get their own
        // warning.
        log().WarningOnce(
            "AutoCamNew.player." + name,
            type().name + " on '" + name + "': player is not set; the rig stands still");
        return false;
    }
    engine::GameObject* cameraObject = runtime().Find("MainCamera");
    mainCamera = cameraObject ? cameraObject->GetComponent<engine::Camera>() : nullptr;
    if (!mainCamera) {
        log().WarningOnce(
            "AutoCamNew.mainCamera." + name,
            type().name + " on '" + name + "': no camera named MainCamera; the rig stands still");
        return false;
    }
    // The animator may be null here and the step still counts as ready; code that uses it has to
    // check first.
    animator = player->GetComponent<engine::Animator>();
    return true;
}

void AutoCamNew::FollowTarget(float deltaTime) {
    if (LookUp()) Track(deltaTime);
}

void AutoCamNew::Track(float deltaTime) {
    engine::Transform& rig = transform();
    const engine::Transform& followed = player->transform();
    const Vector3 playerPosition = followed.position();
    // Unlike the target part below, this runs for a zero duration and without a target.
    rig.SetPosition({playerPosition.x + xOffset, playerPosition.y + yOffset, rig.position().z});

    Vector3 facing = followed.forward();
    if (!m_FollowTilt) facing = FlattenFacing(facing, rig);
    const engine::Quaternion wantedRotation = engine::LookRotation(facing, m_RollUp);
    m_RollUp = FollowUp(m_RollUp, followed.up(), m_RollSpeed, deltaTime);
    TurnToward(rig, wantedRotation, m_TurnSpeed * m_CurrentTurnAmount * deltaTime);

    // The second pass moves the position toward the target and the up direction a second time, now
    // toward the target's up, but reuses the rotation wanted from the player. With both at ground
    // level, speed 3 and a 0.02 s step, a height of 58 becomes 54.52.
    if (deltaTime > 0.0f && target) {
        const float follow = engine::Clamp01(m_MoveSpeed * deltaTime);
        rig.SetPosition(engine::Lerp(rig.position(), target->transform().position(), follow));
        m_RollUp = FollowUp(m_RollUp, target->transform().up(), m_RollSpeed, deltaTime);
        TurnToward(rig, wantedRotation, m_TurnSpeed * m_CurrentTurnAmount * deltaTime);
    }
}

}  // namespace game
