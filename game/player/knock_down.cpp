/*
 * Records the car's velocity and spin in FixedUpdate, so that OnCollisionEnter can put them back
 * after a contact with a person has changed them. The contact handler classifies the person by the
 * tag of the root object, then by life and speed chooses between pushing him aside and driving
 * through him. Both paths end by writing the recorded motion to the body, reduced by the person's
 * mass if he was driven through. Recording and contact handling work only while a body is held and
 * the car is tagged "Player".
 */
#include "game/player/knock_down.h"

#include <cmath>

#include <glm/glm.hpp>

#include "engine/animation/animator.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "game/characters/public_character.h"
#include "game/player/third_person_shooter.h"
#include "game/state/game_manager.h"
#include "game/state/shot_effects.h"

namespace game {

namespace {
constexpr float kKmhPerMs = 3.6f;
// The part a knock-down counts as hit: any name but the head's and the shoulders' is a
// shot to the body.
constexpr const char* kBodyPart = "chest";
}  // namespace

void KnockDown::Describe(engine::TypeInfo<KnockDown>& t) {
    t.Name("KnockDown");
    t.Field("walkingPace", &KnockDown::walkingPace, {0, 100});
    t.Field("pushClearance", &KnockDown::pushClearance, {0, 10});
    t.Poolable(&KnockDown::ResetForPool);
}

// With body_ empty, FixedUpdate and OnCollisionEnter return at once, so a reused car does nothing
// here until Awake has taken its body again.
void KnockDown::ResetForPool() {
    body_ = {};
    gameManager_ = {};
    velocityBeforeStep_ = angularVelocityBeforeStep_ = engine::Vector3(0.0f);
}

void KnockDown::Awake() {
    body_ = GetComponent<engine::Rigidbody>();
}

void KnockDown::Start() {
    gameManager_ = runtime().FindObjectOfType<GameManager>();
}

void KnockDown::FixedUpdate() {
    if (!body_ || !gameObject().CompareTag("Player")) return;
    velocityBeforeStep_ = body_->velocity();
    angularVelocityBeforeStep_ = body_->angularVelocity();
}

KnockDown::Victim KnockDown::VictimOf(const engine::GameObject& root) {
    if (root.CompareTag("Police")) return Victim::Police;
    if (root.CompareTag("Public") || root.CompareTag("Enemy")) return Victim::StreetCharacter;
    return Victim::None;
}

// The two kinds differ when the component is absent: a policeman without an animator counts as
// alive, a street character without a PublicCharacter as dead. KnockDownPerson relies on the
// latter when it uses that component without a null test.
bool KnockDown::Alive(engine::GameObject& root, Victim kind) const {
    if (kind == Victim::Police) {
        auto* animator = root.GetComponent<engine::Animator>();
        return !animator || !animator->GetBool("Dead");
    }
    auto* person = root.GetComponent<PublicCharacter>();
    return person && !person->death;
}

void KnockDown::OnCollisionEnter(engine::Collision& collision) {
    if (!body_ || !collision.gameObject || !gameObject().CompareTag("Player")) return;
    // The collider that was hit may sit deep in the person's hierarchy, while the tag and the
    // character components are read from its root.
    engine::GameObject& root = collision.gameObject->transform().root().gameObject();
    const Victim kind = VictimOf(root);
    if (kind == Victim::None) return;

    const bool alive = Alive(root, kind);
    // Uses the recorded velocity, since the body's own already shows the effect of the contact.
    // With walkingPace 5, a car at 1.3 m/s (4.68 km/h) pushes aside and one at 2 m/s (7.2 km/h)
    // knocks down.
    const float speedKmh = engine::Magnitude(velocityBeforeStep_) * kKmhPerMs;
    if (alive && speedKmh <= walkingPace) {
        PushAside(root);
    } else {
        if (alive) KnockDownPerson(root, kind);
        LetThrough(root);
        // The car carries the person's mass for a moment: momentum is kept, speed is lost.
        const auto* personBody = collision.rigidbody;
        const float personMass = personBody ? personBody->mass : 0.0f;
        const float carMass = body_->mass;
        // A 1200 kg car hitting an 80 kg person keeps 1200/1280 of its speed, so 20 m/s becomes
        // 18.75. Scaling the recorded value itself makes a second person hit in the same step slow
        // the car further. Without a rigid body the mass is 0 and nothing is lost.
        velocityBeforeStep_ *= carMass / (carMass + personMass);
    }
    // The contact stopped the car against a body that cannot give way; it goes on as it came.
    body_->SetVelocity(velocityBeforeStep_);
    body_->SetAngularVelocity(angularVelocityBeforeStep_);
}

void KnockDown::KnockDownPerson(engine::GameObject& root, Victim kind) {
    if (kind == Victim::Police) {
        KillByPlayer(*this, root, true, gameManager_.get());
        return;
    }
    auto* person = root.GetComponent<PublicCharacter>();
    person->hitPoint = kBodyPart;
    person->death = true;
}

void KnockDown::LetThrough(engine::GameObject& root) {
    for (engine::Collider* collider : root.GetComponentsInChildren<engine::Collider>()) {
        if (!collider->isTrigger) collider->SetEnabled(false);
    }
}

float KnockDown::HalfWidth() const {
    const auto* box = GetComponent<engine::BoxCollider>();
    return box ? 0.5f * box->size.x : 1.0f;
}

void KnockDown::PushAside(engine::GameObject& root) {
    const engine::Transform& car = transform();
    engine::Vector3 right = car.right();
    // Flattened so that a leaning car still pushes people sideways and not up or into the ground.
    // If nothing horizontal is left, there is no side to push toward and the person stays put.
    right.y = 0.0f;
    right = engine::Normalized(right);
    if (right == engine::vec3::zero) return;
    const engine::Vector3 at = root.transform().position();
    const float lateral = glm::dot(at - car.position(), right);
    const float side = lateral >= 0.0f ? 1.0f : -1.0f;
    // The distance still missing to reach the flank plus the clearance. For a half width of 1,
    // clearance 0.6 and a person 0.4 m left of centre, it is 1.2, which sets him 1.6 m to the
    // left. Zero or less means he is already clear.
    const float outward = HalfWidth() + pushClearance - std::abs(lateral);
    if (outward <= 0.0f) return;
    // Set by code, the body's agent takes him there and walks on along his path.
    root.transform().SetPosition(at + right * (side * outward));
}

}  // namespace game
