/*
 * Moves an overhead rig with its target and turns it by a damped amount, and holds the facing
 * helpers that other rigs call as well. A step places the rig over the target, picks a facing and
 * an up direction, updates the turn amount, then blends position and rotation. The turn amount,
 * the last heading and the rolled up direction carry over from step to step, so FollowTarget
 * should run once per step with that step's own duration.
 */
#include "game/player/auto_cam.h"

#include <cmath>
#include <limits>

#include "engine/physics/rigidbody.h"

namespace game {

using engine::Vector3;

void AutoCam::Describe(engine::TypeInfo<AutoCam>& t) {
    t.Inherit<TargetFollower>();
    t.Name("AutoCam");
    DescribeAutoCamTuning(t);
    t.Field("m_LastFlatAngle", &AutoCam::m_LastFlatAngle, {-36000, 36000});
    t.Field("m_CurrentTurnAmount", &AutoCam::m_CurrentTurnAmount, {-1000, 1000});
    t.Field("m_RollUp", &AutoCam::m_RollUp, {-1000, 1000});
}

Vector3 FlattenFacing(const Vector3& facing, const engine::Transform& rig) {
    Vector3 flat{facing.x, 0.0f, facing.z};
    // Below the smallest positive float means exactly zero, so the fallback is for a facing with
    // no horizontal part, such as {0, 1, 0}, which gives no heading to look along.
    if (flat.x * flat.x + flat.z * flat.z < std::numeric_limits<float>::denorm_min())
        flat = rig.forward();
    return flat;
}

Vector3 FollowUp(const Vector3& rollUp, const Vector3& up, float rollSpeed, float dt) {
    return rollSpeed > 0.0f ? engine::Slerp(rollUp, up, rollSpeed * dt) : engine::vec3::up;
}

void TurnToward(engine::Transform& rig, const engine::Quaternion& wanted, float turn) {
    // A turn of nothing leaves the rig exactly as it stands.
    turn = engine::Clamp01(turn);
    if (turn > 0.0f) rig.SetRotation(engine::Slerp(rig.rotation(), wanted, turn));
}

void AutoCam::FollowTarget(float deltaTime) {
    // Written as a negated test so that a NaN duration is turned away too; the spin below divides
    // by it.
    if (!(deltaTime > 0.0f) || !target) return;
    engine::Transform& rig = transform();
    const engine::Transform& followed = target->transform();
    Vector3 facing = followed.forward();
    Vector3 up = followed.up();
    const Vector3 targetPosition = followed.position();

    // x and y jump to the target plus offsets while z keeps its old value, so z is closed by the
    // blend further down alone.
    rig.SetPosition({targetPosition.x + xOffset, targetPosition.y + yOffset, rig.position().z});

    if (m_FollowVelocity) {
        // A target without a body counts as too slow: it is faced along its forward axis.
        if (const engine::Rigidbody* body = TargetBody()) {
            const Vector3 velocity = body->velocity();
            if (engine::Magnitude(velocity) > m_TargetVelocityLowerLimit)
                facing = engine::Normalized(velocity);
        }
        up = engine::vec3::up;
        m_CurrentTurnAmount = engine::SmoothDamp(
            m_CurrentTurnAmount, 1.0f, m_TurnSpeedVelocityChange, m_SmoothTurnTime, deltaTime);
    } else {
        const float heading = std::atan2(facing.x, facing.z) * engine::kRad2Deg;
        if (m_SpinTurnLimit > 0.0f) {
            // DeltaAngle takes the short way round, so a heading going from 179 to -179 counts as
            // 2 degrees; over 0.02 s that is a spin of 100 degrees a second.
            const float spin = std::fabs(engine::DeltaAngle(m_LastFlatAngle, heading)) / deltaTime;
            // With a limit of 90 the band runs from 90 down to 67.5: a spin of 90 gives 0, 78.75
            // gives 0.5 and 67.5 gives 1.
            const float wanted =
                engine::InverseLerp(m_SpinTurnLimit, m_SpinTurnLimit * 0.75f, spin);
            // Falling uses the short smooth time and rising the long one, so the rig stops turning
            // quickly when a spin starts and picks up again gently.
            const float reactTime = m_CurrentTurnAmount > wanted ? 0.1f : 1.0f;
            m_CurrentTurnAmount = engine::SmoothDamp(
                m_CurrentTurnAmount, wanted, m_TurnSpeedVelocityChange, reactTime, deltaTime);
        } else {
            m_CurrentTurnAmount = 1.0f;
        }
        m_LastFlatAngle = heading;
    }

    // The blend aims at the target itself, without offsets, so it also eats into the height just
    // set. At speed 3 and a 0.02 s step it is 0.06, and a yOffset of 58 ends the step at 54.52.
    const float follow = engine::Clamp01(m_MoveSpeed * deltaTime);
    rig.SetPosition(engine::Lerp(rig.position(), targetPosition, follow));

    if (!m_FollowTilt) facing = FlattenFacing(facing, rig);
    // Uses the up direction left by the previous step; m_RollUp moves on afterwards, so the roll
    // lags by one step.
    const engine::Quaternion wantedRotation = engine::LookRotation(facing, m_RollUp);
    m_RollUp = FollowUp(m_RollUp, up, m_RollSpeed, deltaTime);
    TurnToward(rig, wantedRotation, m_TurnSpeed * m_CurrentTurnAmount * deltaTime);
}

}  // namespace game
