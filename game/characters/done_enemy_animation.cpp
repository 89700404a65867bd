/*
 * Links a policeman's navigation to his animation in both directions. Update turns the agent's
 * wanted velocity, or the direction to a player in sight, into a speed and an angle for
 * DoneAnimatorSetup. OnAnimatorMove then hands the resulting root motion back to the agent as its
 * velocity and to the body as its rotation. Once the animator reports "Dead", this feeding stops
 * and removal is scheduled.
 */
#include "game/characters/done_enemy_animation.h"

#include <cmath>

#include "engine/animation/animator.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "game/characters/done_animator_setup.h"
#include "game/characters/done_enemy_sight.h"
#include "game/characters/done_hash_ids.h"

namespace game {

using engine::Vector3;

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
}

// Both are defined here, where DoneAnimatorSetup is a complete type; the unique_ptr in the header
// only sees a forward declaration and could not delete it.
DoneEnemyAnimation::DoneEnemyAnimation() = default;
DoneEnemyAnimation::~DoneEnemyAnimation() = default;

void DoneEnemyAnimation::Describe(engine::TypeInfo<DoneEnemyAnimation>& t) {
    t.Name("DoneEnemyAnimation");
    t.Field("deadZone", &DoneEnemyAnimation::deadZone, {0, 360});
    t.Field("dead", &DoneEnemyAnimation::dead);
    t.Operation("Dying", &DoneEnemyAnimation::Dying);
}

void DoneEnemyAnimation::Awake() {
    playerLookup_.Find(*this, player, playerHealth_, nullptr);
    enemySight = GetComponent<DoneEnemySight>();
    nav = GetComponent<engine::NavMeshAgent>();
    anim = GetComponent<engine::Animator>();
    // The heading comes from the animation's root rotation; an agent that also turned the body
    // would work against it.
    if (nav) nav->updateRotation = false;
    animSetup = std::make_unique<DoneAnimatorSetup>(
        anim, engine::Ref<DoneHashIDs>(GetComponent<DoneHashIDs>()));
    if (anim) {
        anim->SetLayerWeight(1, 1.0f);
        anim->SetLayerWeight(2, 1.0f);
    }
    // FindAngle answers in radians, so the tolerance must match: 5 degrees become about 0.087.
    // This may run only once per object, as it overwrites the field.
    deadZone *= kDegreesToRadians;
}

void DoneEnemyAnimation::Update() {
    if (!anim) return;
    if (anim->GetBool("Dead")) {
        // The flag keeps the removal from being scheduled again on every later frame.
        if (!dead) {
            dead = true;
            Invoke("Dying", 5.0f);
        }
        return;
    }
    NavAnimSetup();
}

void DoneEnemyAnimation::NavAnimSetup() {
    if (!enemySight || !nav) return;
    engine::Transform& self = transform();
    float speed = 0.0f;
    float angle = 0.0f;
    if (enemySight->playerInSight) {
        playerLookup_.Refresh(*this, player, playerHealth_);
        if (player)
            angle = FindAngle(self.forward(), player->transform().position() - self.position(),
                              self.up());
    } else {
        const Vector3 wanted = nav->desiredVelocity();
        const Vector3 forward = self.forward();
        // Wanting 2 m/s at 60 degrees off his heading gives 2 * 0.5 = 1, so he slows while he has
        // to turn.
        speed = std::abs(
            glm::dot(wanted, forward));  // the wanted velocity's length along his forward axis
        angle = FindAngle(forward, wanted, self.up());
        // Small errors are corrected directly: 3 degrees off (0.052) is inside the tolerance, so
        // he is set to the wanted heading and no turn is animated.
        if (std::abs(angle) < deadZone) {
            // Standing still (nothing wanted) keeps his heading: there is no direction to face.
            if (!engine::ApproximatelyEqual(wanted, engine::vec3::zero)) {
                self.SetRotation(engine::LookRotation(wanted, engine::vec3::up));
            }
            angle = 0.0f;
        }
    }
    animSetup->Setup(speed, angle);
}

void DoneEnemyAnimation::OnAnimatorMove() {
    if (!anim || !nav) return;
    const engine::Time& clock = time();
    // While the game is paused no time passes, and the division below would be by zero.
    if (clock.timeScale <= 0.0f || clock.deltaTime <= 0.0f) return;
    nav->SetVelocity(anim->deltaPosition() / clock.deltaTime);
    transform().SetRotation(anim->rootRotation());
}

void DoneEnemyAnimation::Dying() {
    runtime().Destroy(gameObject());
}

float DoneEnemyAnimation::FindAngle(const Vector3& from, const Vector3& to, const Vector3& up) {
    if (engine::ApproximatelyEqual(to, engine::vec3::zero)) return 0.0f;
    float angle = engine::Angle(from, to);
    // With up as +y, forward +z and a target along +x, the cross product points up, so the result
    // is positive: a right turn of about 1.571.
    const float side = glm::dot(glm::cross(from, to), up);
    // A dot product of exactly 0 counts as the positive side.
    if (side < 0.0f) angle = -angle;
    return angle * kDegreesToRadians;
}

}  // namespace game
