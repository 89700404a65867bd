#pragma once
// AutoCamNew: an overhead rig over a scene-assigned player object. Each step it snaps above
// the player and, with a target, closes on the target at its move speed. Its turn amount
// never leaves 0, so it keeps the orientation the scene gives it: in effect it only tracks
// position. It needs `player` and the scene object named "MainCamera"; a step without either
// does nothing (with one warning).

#include "game/player/target_follower.h"

namespace engine {
class Animator;
class Camera;
}  // namespace engine

namespace game {

class AutoCamNew : public TargetFollower {
public:
    float m_MoveSpeed = 3.0f;                 // [Units: 1/s] position follow rate
    float m_TurnSpeed = 1.0f;                 // [Units: 1/s] rotation follow rate
    float m_RollSpeed = 0.2f;                 // [Units: 1/s] the up direction's follow rate
    bool m_FollowVelocity = false;            // not read by these rigs
    bool m_FollowTilt = true;                 // keep the player's pitch in the facing
    float m_SpinTurnLimit = 90.0f;            // not read by these rigs
    float m_TargetVelocityLowerLimit = 4.0f;  // not read by these rigs
    float m_SmoothTurnTime = 0.2f;            // not read by these rigs
    float yOffset = 58.0f;                    // [Units: m] height above the player
    float zOffset = 0.0f;                     // not read by any step
    float xOffset = 0.0f;                     // [Units: m] world x offset from the player
    engine::Ref<engine::Camera> mainCamera;   // the camera of "MainCamera", looked up each step
    float m_LastFlatAngle = 0.0f;
    float m_CurrentTurnAmount = 0.0f;  // stays 0: nothing in these rigs changes it
    float m_TurnSpeedVelocityChange = 0.0f;
    engine::Vector3 m_RollUp = engine::vec3::up;
    engine::Ref<engine::Animator> animator;        // the player's animator, looked up each step
    engine::Ref<engine::GameObject> player;        // the object followed, set in the scene
    bool aiming = false;                           // not read by any step
    engine::Ref<engine::GameObject> moveJoystick;  // not read by any step

    void FollowTarget(float deltaTime) override;

    static void Describe(engine::TypeInfo<AutoCamNew>& t);

protected:
    // Step 1: the player's animator and the main camera. False, with one warning, when the
    // player or the main camera is missing: the step then does nothing.
    bool LookUp();
    // The rest of the step: snap above the player, face it, then follow the target.
    void Track(float deltaTime);
};

}  // namespace game
