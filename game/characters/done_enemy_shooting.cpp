/*
 * Fires a policeman's shots in time with his animation. LateUpdate watches the animator's "Shot"
 * curve and calls Shoot, which takes health from the player according to distance and then plays
 * the sound and spawns the effects. The `shooting` flag ties these together, so that one peak of
 * the curve makes one shot. Separately, OnAnimatorIK draws his right hand towards the player.
 */
#include "game/characters/done_enemy_shooting.h"

#include "engine/animation/animator.h"
#include "engine/audio/audio.h"
#include "engine/physics/sphere_collider.h"
#include "game/characters/done_player_health.h"
#include "game/state/shot_effects.h"

namespace game {

using engine::Vector3;

void DoneEnemyShooting::Describe(engine::TypeInfo<DoneEnemyShooting>& t) {
    t.Name("DoneEnemyShooting");
    t.Field("maximumDamage", &DoneEnemyShooting::maximumDamage, {0, 1e6});
    t.Field("minimumDamage", &DoneEnemyShooting::minimumDamage, {0, 1e6});
    t.Field("shotClip", &DoneEnemyShooting::shotClip);
    t.Field("shooting", &DoneEnemyShooting::shooting);
    t.Field("scaledDamage", &DoneEnemyShooting::scaledDamage, {-1e6, 1e6});
    t.Field("bulletLineClone", &DoneEnemyShooting::bulletLineClone);
    t.Field("muzzleFlashClone", &DoneEnemyShooting::muzzleFlashClone);
    t.Field("cartridgeClone", &DoneEnemyShooting::cartridgeClone);
    t.Field("bulletLinePrefab", &DoneEnemyShooting::bulletLinePrefab);
    t.Field("muzzleFlashPrefab", &DoneEnemyShooting::muzzleFlashPrefab);
    t.Field("cartridgePrefab", &DoneEnemyShooting::cartridgePrefab);
    t.Field("bulletSpawnPoint", &DoneEnemyShooting::bulletSpawnPoint);
    t.Field("cartridgeSpawnPoint", &DoneEnemyShooting::cartridgeSpawnPoint);
    t.Operation("Shoot", &DoneEnemyShooting::Shoot);
    t.Operation("ShotEffects", &DoneEnemyShooting::ShotEffects);
    // The damage falls over the sight range: a range of no size divides by zero.
    t.CheckSibling<engine::SphereCollider>(
        "radius", [](const DoneEnemyShooting&, const engine::SphereCollider& sphere) {
            return sphere.radius > 0.0f ? std::string()
                                        : std::string("the damage range must be above 0");
        });
}

void DoneEnemyShooting::Awake() {
    anim = GetComponent<engine::Animator>();
    col = GetComponent<engine::SphereCollider>();
    playerLookup_.Find(*this, player, playerHealth, nullptr);
    // The span between the two limits, 120 - 45 = 75 by default, is worked out once here; DamageAt
    // relies on it.
    scaledDamage = maximumDamage - minimumDamage;
    ReserveShotEffects(*this);
}

void DoneEnemyShooting::LateUpdate() {
    if (!anim) return;
    const float shot = anim->GetFloat("Shot");
    // The flag stays set until the curve drops below 0.5. Values of 0.2, 0.7, 0.9, 0.3 and 0.8 on
    // successive frames fire at 0.7 and at 0.8, but not at 0.9.
    if (shot > 0.5f && !shooting) Shoot();
    if (shot < 0.5f) shooting = false;
}

void DoneEnemyShooting::OnAnimatorIK(int /*layer*/) {
    playerLookup_.Refresh(*this, player, playerHealth);
    if (!anim || !player) return;
    const float aimWeight = anim->GetFloat("AimWeight");
    // Aims 1.5 above the player's position; the "AimWeight" curve decides how strongly the hand
    // follows, so the animation blends the aim in and out.
    anim->SetIKPosition(engine::AvatarIKGoal::RightHand,
                        player->transform().position() + engine::vec3::up * 1.5f);
    anim->SetIKPositionWeight(engine::AvatarIKGoal::RightHand, aimWeight);
}

// Falls in a straight line with distance. With the default limits and a radius of 10, a distance
// of 4 gives a fraction of 0.6 and 75 * 0.6 + 45 = 90. The clamp holds the result at 45 for
// distances beyond the radius.
float DoneEnemyShooting::DamageAt(float distance, float radius) const {
    // A range of no size (refused in scene files) would divide by zero: such a shot takes
    // the least.
    const float fraction = radius > 0.0f ? engine::Clamp01((radius - distance) / radius) : 0.0f;
    return scaledDamage * fraction + minimumDamage;
}

void DoneEnemyShooting::Shoot() {
    shooting = true;
    playerLookup_.Refresh(*this, player, playerHealth);
    // Without a player no health is taken, yet the shot is still heard and seen.
    if (playerHealth && player) {
        // A missing collider is passed on as radius 0, which DamageAt answers with the minimum
        // damage.
        const float radius = col ? col->radius : 0.0f;
        const float distance =
            engine::Distance(transform().position(), player->transform().position());
        playerHealth->TakeDamage(DamageAt(distance, radius), transform().position());
    }
    ShotEffects();
}

// Purely for show: it takes no health. The three effects are independent, so one that cannot be
// spawned does not hold back the others, and its clone reference keeps its earlier value.
void DoneEnemyShooting::ShotEffects() {
    runtime().Get<engine::Audio>().PlayClipAtPoint(shotClip, transform().position());
    if (auto* line = SpawnShotEffectAt(*this, bulletLinePrefab, "bulletLinePrefab",
                                       bulletSpawnPoint, "bulletSpawnPoint")) {
        bulletLineClone = *line;
    }
    if (auto* flash = SpawnShotEffectAt(*this, muzzleFlashPrefab, "muzzleFlashPrefab",
                                        bulletSpawnPoint, "bulletSpawnPoint")) {
        muzzleFlashClone = *flash;
    }
    if (auto* cartridge = SpawnShotEffectAt(*this, cartridgePrefab, "cartridgePrefab",
                                            cartridgeSpawnPoint, "cartridgeSpawnPoint")) {
        cartridgeClone = *cartridge;
    }
}

}  // namespace game
