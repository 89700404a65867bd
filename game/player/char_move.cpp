/*
 * Drives a character from a wanted world direction: Move turns the body, checks for ground and
 * feeds the animator, and OnAnimatorMove turns the animation's displacement into body velocity.
 * The two meet in onGround, which Move sets and OnAnimatorMove reads, so Move has to be called
 * regularly for the ground state to stay current. Awake fetches the animator and body, and either
 * may be absent.
 */
#include "game/player/char_move.h"

#include <cmath>

#include "engine/core/runtime.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "game/state/ray_layers.h"

namespace game {

namespace {
constexpr float kDampTime = 0.1f;       // [Units: s] easing of "Forward" and "Turn"
constexpr float kGroundRayLift = 0.1f;  // [Units: m] the ground ray starts this far above the feet
}  // namespace

void CharMove::Awake() {
    animator = GetComponent<engine::Animator>();
    rigidBody = GetComponent<engine::Rigidbody>();
}

void CharMove::Move(engine::Vector3 move, bool aimFlag, engine::Vector3 lookPos) {
    // Longer input is cut to length 1, while shorter input keeps its size so that a half push
    // stays a half push.
    if (engine::Magnitude(move) > 1.0f) move = engine::Normalized(move);
    currentLookPos = lookPos;
    aim = aimFlag;
    moveInput = move;
    velocity = rigidBody ? rigidBody->velocity() : engine::vec3::zero;

    engine::Transform& body = transform();
    const engine::Vector3 local = body.InverseTransformDirection(moveInput);
    // The angle in radians from the body's forward to the input: straight right, local {1, 0, 0},
    // gives about 1.57 with a forward amount of 0. Zero input gives 0, so the body does not turn.
    turnAmount = std::atan2(local.x, local.z);
    forwardAmount = local.z;

    // On top of the animation's own turning; applied in the air too.
    const float dt = time().deltaTime;
    const float turnSpeed = engine::Lerp(stationaryTurnSpeed, movingTurnSpeed, forwardAmount);
    body.Rotate({0.0f, turnAmount * turnSpeed * dt, 0.0f});

    // Grounded: gravity off and the root motion drives; airborne: gravity takes over.
    const engine::Vector3 origin = body.position() + engine::vec3::up * kGroundRayLift;
    // The ray starts above the feet so that it does not begin level with the floor, and the lift
    // uses up part of its length: a groundCheck of 0.3 reaches 0.2 below the feet.
    onGround = runtime().Get<engine::Physics>().Raycast(origin, engine::vec3::down, groundCheck,
                                                        kRayLayers);
    if (rigidBody) rigidBody->useGravity = !onGround;

    if (animator) {
        animator->SetFloat("Forward", forwardAmount, kDampTime, dt);
        animator->SetFloat("Turn", turnAmount, kDampTime, dt);
    }
}

void CharMove::OnAnimatorMove() {
    const float dt = time().deltaTime;
    if (!onGround || dt <= 0.0f || !animator || !rigidBody) return;
    // Displacement over the frame time is a speed: 0.03 m in 0.02 s is 1.5 m/s at a multiplier of
    // 1. The body keeps its own vertical speed, so the animation does not override falling or
    // rising.
    const engine::Vector3 v = animator->deltaPosition() * moveSpeedMultiplier / dt;
    rigidBody->SetVelocity({v.x, rigidBody->velocity().y, v.z});
}

void CharMove::Describe(engine::TypeInfo<CharMove>& t) {
    t.Name("CharMove");
    t.Field("moveSpeedMultiplier", &CharMove::moveSpeedMultiplier, {0, 100});
    t.Field("stationaryTurnSpeed", &CharMove::stationaryTurnSpeed, {0, 36000});
    t.Field("movingTurnSpeed", &CharMove::movingTurnSpeed, {0, 36000});
    t.Field("groundCheck", &CharMove::groundCheck, {0, 100});
}

}  // namespace game
