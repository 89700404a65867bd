#pragma once
// AutoCam: an overhead rig that follows its target from a fixed height, with no player
// input. It snaps above the target each step, closes the rest of the gap at its move speed,
// and turns to face along the target's forward axis (or its velocity), holding still while the
// target spins faster than its spin limit.

#include "game/player/target_follower.h"

namespace game {

class AutoCam : public TargetFollower {
public:
    float m_MoveSpeed = 3.0f;  // [Units: 1/s] position follow rate
    float m_TurnSpeed = 1.0f;  // [Units: 1/s] rotation follow rate
    float m_RollSpeed = 0.2f;  // [Units: 1/s] the up direction's follow rate; <= 0 keeps world up
    bool m_FollowVelocity = false;  // face along the target's velocity
    bool m_FollowTilt = true;       // keep the target's pitch
    float m_SpinTurnLimit = 90.0f;  // [Units: deg/s] target spin above which the rig stops turning
    float m_TargetVelocityLowerLimit = 4.0f;  // [Units: m/s] slower is not used as the facing
    float m_SmoothTurnTime = 0.2f;     // [Units: s] smooth time of the turn amount, velocity mode
    float yOffset = 58.0f;             // [Units: m] height above the target
    float zOffset = 0.0f;              // not read by any step
    float xOffset = 0.0f;              // [Units: m] world x offset from the target
    float m_LastFlatAngle = 0.0f;      // [Units: deg] the target's heading in the previous step
    float m_CurrentTurnAmount = 0.0f;  // 0..1 factor on the turn speed
    float m_TurnSpeedVelocityChange = 0.0f;
    engine::Vector3 m_RollUp = engine::vec3::up;

    void FollowTarget(float deltaTime) override;

    static void Describe(engine::TypeInfo<AutoCam>& t);
};

// The described fields AutoCam and the player-following rigs share, in their order.
template <class Rig>
void DescribeAutoCamTuning(engine::TypeInfo<Rig>& t) {
    t.Field("m_MoveSpeed", &Rig::m_MoveSpeed, {0, 1000});
    t.Field("m_TurnSpeed", &Rig::m_TurnSpeed, {0, 1000});
    t.Field("m_RollSpeed", &Rig::m_RollSpeed, {0, 1000});
    t.Field("m_FollowVelocity", &Rig::m_FollowVelocity);
    t.Field("m_FollowTilt", &Rig::m_FollowTilt);
    t.Field("m_SpinTurnLimit", &Rig::m_SpinTurnLimit, {0, 360});
    t.Field("m_TargetVelocityLowerLimit", &Rig::m_TargetVelocityLowerLimit, {0, 1000});
    t.Field("m_SmoothTurnTime", &Rig::m_SmoothTurnTime, {0, 100});
    t.Field("yOffset", &Rig::yOffset, {-1000, 1000});
    t.Field("zOffset", &Rig::zOffset, {-1000, 1000});
    t.Field("xOffset", &Rig::xOffset, {-1000, 1000});
}

// Steps a rig's facing shares: the flattened facing (the rig's own forward when flat is
// nothing), the up direction's follow, and the turn toward the facing by `turn` (0..1).
engine::Vector3 FlattenFacing(const engine::Vector3& facing, const engine::Transform& rig);
engine::Vector3 FollowUp(const engine::Vector3& rollUp, const engine::Vector3& up, float rollSpeed,
                         float dt);
void TurnToward(engine::Transform& rig, const engine::Quaternion& wanted, float turn);

}  // namespace game
