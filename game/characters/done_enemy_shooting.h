#pragma once
// DoneEnemyShooting: a policeman fires when his shooting animation says so: once each time
// the animator's "Shot" curve rises through 0.5. A shot always hits the player character and
// takes more health the closer he stands (maximumDamage at point blank, minimumDamage at the
// edge of the sight sphere and beyond). While he aims, his right hand points at the player.

#include <string>

#include "engine/core/engine.h"
#include "game/characters/player_lookup.h"

namespace engine {
class Animator;
class SphereCollider;
}  // namespace engine

namespace game {

class DonePlayerHealth;

class DoneEnemyShooting : public engine::Behaviour {
public:
    float maximumDamage = 120.0f;
    float minimumDamage = 45.0f;
    std::string shotClip;
    engine::Ref<engine::Animator> anim;
    engine::Ref<engine::SphereCollider> col;
    engine::Ref<engine::GameObject> player;
    engine::Ref<DonePlayerHealth> playerHealth;
    bool shooting = false;
    float scaledDamage = 0.0f;
    engine::Ref<engine::GameObject> bulletLineClone;
    engine::Ref<engine::GameObject> bulletLinePrefab;
    engine::Ref<engine::GameObject> muzzleFlashClone;
    engine::Ref<engine::GameObject> muzzleFlashPrefab;
    engine::Ref<engine::GameObject> cartridgeClone;
    engine::Ref<engine::GameObject> cartridgePrefab;
    engine::Ref<engine::GameObject> bulletSpawnPoint;
    engine::Ref<engine::GameObject> cartridgeSpawnPoint;

    void Awake();
    void LateUpdate();
    void OnAnimatorIK(int layer);
    void Shoot();
    void ShotEffects();

    // The health one shot takes at `distance` from a policeman whose sight range is `radius`.
    float DamageAt(float distance, float radius) const;

    static void Describe(engine::TypeInfo<DoneEnemyShooting>& t);

private:
    PlayerLookup playerLookup_;  // his pursuit warns when the player is missing
};

}  // namespace game
