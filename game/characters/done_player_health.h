#pragma once
// DonePlayerHealth: the player character's health. Police shots lower it; at 0 or below the
// character plays its death once, then holds still and keeps the police without a lead.

#include <string>

#include "engine/core/engine.h"

namespace engine {
class Animator;
}

namespace game {

class DoneLastPlayerSighting;

class DonePlayerHealth : public engine::Behaviour {
public:
    float health = 100.0f;
    std::string deathClip;
    engine::Ref<engine::Animator> anim;
    engine::Ref<DoneLastPlayerSighting> lastPlayerSighting;
    bool playerDead = false;
    // Where the last shot came from, and how many have hit: what the HUD warns of.
    engine::Vector3 lastHitFrom{0.0f};
    int hitsTaken = 0;

    void Awake();
    void Update();
    void TakeDamage(float amount) { health -= amount; }
    // A shot fired from `from`: the same loss, remembered for the HUD's warning.
    void TakeDamage(float amount, const engine::Vector3& from) {
        TakeDamage(amount);
        lastHitFrom = from;
        ++hitsTaken;
    }

    static void Describe(engine::TypeInfo<DonePlayerHealth>& t);
};

// The class-wide mirror of the player's health; nothing reads it.
class Globals : public engine::Behaviour {
public:
    struct Statics {
        float Health = 500.0f;
    };
    static void Describe(engine::TypeInfo<Globals>& t) {
        t.Name("Globals");
        t.Static("Health", &Statics::Health);
    }
};

}  // namespace game
