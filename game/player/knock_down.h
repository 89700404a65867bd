#pragma once
// KnockDown: what the player's car does to the people it runs into. Their bodies are
// kinematic, so the physics alone would stop the car dead against them. On a new contact with
// a street character or a policeman while its car is driven (tagged "Player"):
//   - above walking pace the person is knocked down and dies as by a shot to the body (a
//     street character's chest-shot death with its money, a policeman's death), his body stops
//     blocking the car, and the car goes on at the speed it had before the contact less what
//     carrying his mass takes (momentum kept);
//   - at a crawl the person is pushed aside, clear of the car's flank, and the car keeps its
//     speed.
// A body already down is driven through. Parked cars, traffic and the mission's van do none
// of this. All of it happens in the contact event of the physics step, so it is as
// deterministic as the step.

#include "engine/core/engine.h"

namespace engine {
struct Collision;
class Rigidbody;
}  // namespace engine

namespace game {

class GameManager;

class KnockDown : public engine::Behaviour {
public:
    // [Units: km/h] [Limit: >= 0] above this the car knocks a person down; at or below it, it
    // pushes him aside.
    float walkingPace = 5.0f;
    // [Units: m] [Limit: >= 0] how far beyond the car's flank a pushed person is set.
    float pushClearance = 0.6f;

    void Awake();
    void Start();
    void FixedUpdate();
    void OnCollisionEnter(engine::Collision& collision);
    // Back to what a new one holds (a pooled car given out again).
    void ResetForPool();

    static void Describe(engine::TypeInfo<KnockDown>& t);

private:
    enum class Victim { None, StreetCharacter, Police };
    static Victim VictimOf(const engine::GameObject& root);
    bool Alive(engine::GameObject& root, Victim kind) const;
    void KnockDownPerson(engine::GameObject& root, Victim kind);
    void PushAside(engine::GameObject& root);
    // The person's solid colliders stop meeting anything (his sight volume stays).
    static void LetThrough(engine::GameObject& root);
    float HalfWidth() const;

    engine::Ref<engine::Rigidbody> body_;
    engine::Ref<GameManager> gameManager_;
    // The car's motion at the start of the physics step, before the contact took it away.
    engine::Vector3 velocityBeforeStep_{0.0f};
    engine::Vector3 angularVelocityBeforeStep_{0.0f};
};

}  // namespace game
