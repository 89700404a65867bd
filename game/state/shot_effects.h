#pragma once
// The effects of one shot (tracer, muzzle flash, cartridge, sound, hole) are instances of
// templates set on the shooting component. A template or spawn point that is not set skips
// that effect with one warning, so a shot always completes and its reset still comes.

#include <string_view>

#include "engine/core/engine.h"

namespace game {

// One warning per component, object and field: "<Type> on '<object>': <field> is not set;
// <consequence>".
void WarnFieldNotSet(const engine::Component& component, std::string_view field,
                     std::string_view consequence);

// How many instances of each effect template a scene makes ready as its shooters wake; a burst
// that needs more makes them, and they are kept too. A tracer, flash or cartridge goes at its
// first contact, within a second; a shot's sound (and a hole) lasts its full 10 s, so the
// shooters' ten shots a second keep a hundred and more of them about.
inline constexpr int kShotEffectsReady = 16;
inline constexpr int kLastingShotEffectsReady = 160;

// Readies the pools of a shooter's effect templates (those set, from its own fields: every
// shooter names them alike), once per template in the order the shooters wake, so that every
// run makes them alike, for SpawnShotEffect to take from.
template <class Shooter>
void ReserveShotEffects(Shooter& shooter) {
    auto ready = [&](const engine::Ref<engine::GameObject>& prefab, int count) {
        if (prefab) shooter.runtime().ReservePool(*prefab, count);
    };
    ready(shooter.bulletLinePrefab, kShotEffectsReady);
    ready(shooter.muzzleFlashPrefab, kShotEffectsReady);
    ready(shooter.cartridgePrefab, kShotEffectsReady);
    if constexpr (requires { shooter.bulletSoundPrefab; })
        ready(shooter.bulletSoundPrefab, kLastingShotEffectsReady);
    if constexpr (requires { shooter.bulletHolePrefab; })
        ready(shooter.bulletHolePrefab, kLastingShotEffectsReady);
}

// An instance of `prefab` at a world pose, from its pool when it has one; null (with the
// warning) when it is not set. Destroying the instance gives it back to the pool.
engine::GameObject* SpawnShotEffect(engine::Component& shooter,
                                    const engine::Ref<engine::GameObject>& prefab,
                                    std::string_view prefabField, const engine::Vector3& position,
                                    const engine::Quaternion& rotation);
// The same at the pose of the object `at` (a muzzle or an ejection port).
engine::GameObject* SpawnShotEffectAt(engine::Component& shooter,
                                      const engine::Ref<engine::GameObject>& prefab,
                                      std::string_view prefabField,
                                      const engine::Ref<engine::GameObject>& at,
                                      std::string_view atField);

// The tracer and muzzle flash at the muzzle and the cartridge at the ejection port, in that
// order, from a shooter's own fields (every shooter names them alike) into its clones.
template <class Shooter>
void SpawnMuzzleEffects(Shooter& shooter) {
    shooter.bulletLineClone =
        SpawnShotEffectAt(shooter, shooter.bulletLinePrefab, "bulletLinePrefab",
                          shooter.bulletSpawnPoint, "bulletSpawnPoint");
    shooter.muzzleFlashClone =
        SpawnShotEffectAt(shooter, shooter.muzzleFlashPrefab, "muzzleFlashPrefab",
                          shooter.bulletSpawnPoint, "bulletSpawnPoint");
    shooter.cartridgeClone = SpawnShotEffectAt(shooter, shooter.cartridgePrefab, "cartridgePrefab",
                                               shooter.cartridgeSpawnPoint, "cartridgeSpawnPoint");
}

}  // namespace game
