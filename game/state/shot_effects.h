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

// An instance of `prefab` at a world pose; null (with the warning) when it is not set.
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
