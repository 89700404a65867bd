#pragma once
// The on-foot character motor. It does not translate the character from input: each physics
// step it turns the world-space move vector into a turn and a forward amount in the
// character's own frame, adds a turn on top of the animation's own, checks the ground and
// feeds the two amounts to the animator. The animation's root motion then moves the body:
// after each evaluation the motor copies its horizontal part into the rigid body's velocity.

#include "engine/animation/animator.h"
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {
class Rigidbody;
}

namespace game {

class CharMove : public engine::Behaviour {
public:
    float moveSpeedMultiplier = 1.0f;    // scale of the root-motion speed
    float stationaryTurnSpeed = 180.0f;  // [Units: deg/s per rad of turn] extra turn at forward 0
    float movingTurnSpeed = 180.0f;      // [Units: deg/s per rad of turn] extra turn at forward 1
    float groundCheck = 0.3f;    // [Units: m] length of the ray down from 0.1 above the feet
    float turnAmount = 0.0f;     // [Units: rad] -pi..pi, positive to the right
    float forwardAmount = 0.0f;  // -1..1 along the character's forward axis
    bool onGround = false;       // result of the last ground check
    bool aim = false;            // aim flag of the last Move
    engine::Ref<engine::Animator> animator;
    engine::Vector3 moveInput{0.0f};       // the last move, at most length 1
    engine::Vector3 velocity{0.0f};        // the body's velocity at the last Move
    engine::Vector3 currentLookPos{0.0f};  // look position of the last Move
    engine::Ref<engine::Rigidbody> rigidBody;

    void Awake();
    // Called by the input controller once per physics step.
    void Move(engine::Vector3 move, bool aim, engine::Vector3 lookPos);
    void OnAnimatorMove();

    static void Describe(engine::TypeInfo<CharMove>& t);
};

}  // namespace game
