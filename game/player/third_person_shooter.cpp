#include "game/player/third_person_shooter.h"

#include <string>

#include "engine/animation/animator.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/ui/canvas_group.h"
#include "game/characters/done_player_health.h"
#include "game/characters/public_character.h"
#include "game/missions/mission_manager.h"
#include "game/missions/race2.h"
#include "game/state/game_manager.h"
#include "game/state/hud_style.h"
#include "game/state/money_script.h"
#include "game/state/ray_layers.h"
#include "game/state/shot_effects.h"

namespace game {

void ThirdPersonShooter::Describe(engine::TypeInfo<ThirdPersonShooter>& t) {
    t.Name("ThirdPersonShooter");
    t.Field("bulletSpawnPoint", &ThirdPersonShooter::bulletSpawnPoint);
    t.Field("cartridgeSpawnPoint", &ThirdPersonShooter::cartridgeSpawnPoint);
    t.Field("rifle", &ThirdPersonShooter::rifle);
    t.Field("enterVehicleBtn", &ThirdPersonShooter::enterVehicleBtn);
    t.Field("cameraPoint", &ThirdPersonShooter::cameraPoint);
    t.Field("bulletLinePrefab", &ThirdPersonShooter::bulletLinePrefab);
    t.Field("muzzleFlashPrefab", &ThirdPersonShooter::muzzleFlashPrefab);
    t.Field("bulletHolePrefab", &ThirdPersonShooter::bulletHolePrefab);
    t.Field("cartridgePrefab", &ThirdPersonShooter::cartridgePrefab);
    t.Field("bulletSoundPrefab", &ThirdPersonShooter::bulletSoundPrefab);
    t.Field("aim", &ThirdPersonShooter::aim);
    t.Field("shooting", &ThirdPersonShooter::shooting);
    t.Field("crouching", &ThirdPersonShooter::crouching);
    t.Field("shootEnabled", &ThirdPersonShooter::shootEnabled);
    t.Field("advertRunning", &ThirdPersonShooter::advertRunning);
    t.Field("missionManager", &ThirdPersonShooter::missionManager);
    t.Field("race2", &ThirdPersonShooter::race2);
    t.Field("deathType", &ThirdPersonShooter::deathType, {0, 100});
    t.Field("gameOverPanel", &ThirdPersonShooter::gameOverPanel);
    t.Field("gamePanel", &ThirdPersonShooter::gamePanel);
    t.Field("playerControlsPanel", &ThirdPersonShooter::playerControlsPanel);
    t.Field("vehicleControlsPanel", &ThirdPersonShooter::vehicleControlsPanel);
    t.Field("gameManager", &ThirdPersonShooter::gameManager);
    t.Operation("FireWeapon", &ThirdPersonShooter::FireWeapon);
    t.Operation("AimUp", &ThirdPersonShooter::AimUp);
    t.Operation("AimDown", &ThirdPersonShooter::AimDown);
    t.Operation("CrouchDown", &ThirdPersonShooter::CrouchDown);
    t.Operation("StandUp", &ThirdPersonShooter::StandUp);
    t.Operation("ResetShoot", &ThirdPersonShooter::ResetShoot);
}

void ThirdPersonShooter::Awake() {
    aim = false;
    shooting = false;
    anim = GetComponent<engine::Animator>();
    playerHealth = GetComponent<DonePlayerHealth>();
    ReserveShotEffects(*this);
}

void ThirdPersonShooter::Update() {
    // Without a health component the player cannot die, so it stays alive.
    if (!playerHealth) WarnFieldNotSet(*this, "playerHealth", "the player cannot die");
    // Zero still counts as alive; death begins below it, at -0.1 for example.
    if (!playerHealth || playerHealth->health >= 0.0f) {
        // With aim off, hit and shootEnabled keep their last values, which is why FireWeapon tests
        // aim as well.
        if (aim) AimRay();
        if (anim) anim->SetBool("Crouch", crouching);
    } else {
        DeathSequence();
    }
}

void ThirdPersonShooter::AimRay() {
    if (!bulletSpawnPoint) {
        WarnFieldNotSet(*this, "bulletSpawnPoint", "there is no muzzle to aim from");
        hit.Clear();
        shootEnabled = false;
        return;
    }
    const engine::Transform& muzzle = bulletSpawnPoint->transform();
    shootEnabled = runtime().Get<engine::Physics>().Raycast(muzzle.position(), muzzle.forward(),
                                                            hit, kAimRange, kRayLayers);
}

void ThirdPersonShooter::DeathSequence() {
    if (gamePanel) gamePanel->SetActive(false);
    if (playerControlsPanel) playerControlsPanel->SetActive(false);
    if (vehicleControlsPanel) vehicleControlsPanel->SetActive(false);
    if (gameOverPanel) {
        gameOverPanel->SetActive(true);
        if (auto* group = gameOverPanel->GetComponent<engine::CanvasGroup>()) {
            FadeInStep(*group, time().deltaTime);
        } else {
            WarnFieldNotSet(*this, "gameOverPanel's CanvasGroup",
                            "the game-over panel shows without its fade");
        }
    } else {
        WarnFieldNotSet(*this, "gameOverPanel", "no game-over panel is shown");
    }
    if (!advertRunning) {
        advertRunning = true;
        Advert();
    }
}

void ThirdPersonShooter::FireWeapon() {
    // The object last aimed at may have been removed since the ray found it: nothing to hit.
    if (!shooting && aim && shootEnabled && hit.gameObject) {
        // Set before the shot and cleared only by ResetShoot, so presses during the 0.1 s delay do
        // nothing.
        shooting = true;
        Shoot();
    }
}

void ThirdPersonShooter::AimUp() {
    aim = true;
    if (rifle) rifle->SetActive(true);
    if (anim) anim->SetBool("Aim", true);
}

void ThirdPersonShooter::AimDown() {
    aim = false;
    if (rifle) rifle->SetActive(false);
    if (anim) anim->SetBool("Aim", false);
}

void ThirdPersonShooter::CrouchDown() {
    // The camera point moves only on a change of stance: repeated presses must not sink the
    // view into the ground or lift it above the head.
    if (crouching) return;
    crouching = true;
    if (!cameraPoint)
        return WarnFieldNotSet(*this, "cameraPoint", "crouching does not lower the view");
    engine::Transform& point = cameraPoint->transform();
    point.SetPosition(point.position() - engine::vec3::up * kCrouchDrop);
}

void ThirdPersonShooter::StandUp() {
    if (!crouching) return;
    crouching = false;
    if (!cameraPoint)
        return WarnFieldNotSet(*this, "cameraPoint", "standing up does not raise the view");
    engine::Transform& point = cameraPoint->transform();
    point.SetPosition(point.position() + engine::vec3::up * kCrouchDrop);
}

void ThirdPersonShooter::Shoot() {
    engine::GameObject& target = *hit.gameObject;
    const engine::Quaternion holeRotation =
        engine::FromToRotation(engine::vec3::forward, hit.normal);
    log().Info("Hit: ", target.name, "Tag= ", target.tag);

    SpawnMuzzleEffects(*this);
    bulletSoundClone = SpawnShotEffectAt(*this, bulletSoundPrefab, "bulletSoundPrefab",
                                         bulletSpawnPoint, "bulletSpawnPoint");

    // Any collider of a policeman counts; of a soldier only the one on an object tagged
    // "Enemy" (his body) goes through his animator. Besides, a street character (a root
    // tagged "Public" or "Enemy") is marked with the part hit and dies its own death, as it
    // does from the on-foot input's shot: such a hit is no miss.
    engine::GameObject& root = target.transform().root().gameObject();
    const bool streetCharacterHit = MarkStreetCharacterHit(*this, target);
    if (root.CompareTag("Police")) {
        deathType = KillByPlayer(*this, root, true, gameManager.get());
    } else if (target.CompareTag("Enemy")) {
        deathType = KillByPlayer(*this, target, false, gameManager.get());
    } else if (!streetCharacterHit) {
        log().Info("Missed");
        bulletHoleClone =
            SpawnShotEffect(*this, bulletHolePrefab, "bulletHolePrefab", hit.point, holeRotation);
        if (bulletHoleClone) bulletHoleClone->transform().SetParent(&target.transform());
    }
    Invoke("ResetShoot", kResetShootDelay);
}

int KillByPlayer(engine::Component& killer, engine::GameObject& victim, bool police,
                 GameManager* gameManager) {
    auto* victimAnimator = victim.GetComponent<engine::Animator>();
    const int deathType = ThirdPersonShooter::DeathTypeForDraw(killer.random().Range(0, 30));
    // Each death frees one place in the police spawner: further hits on a body lying there
    // until it is removed free none, or the spawner would outgrow its limit.
    const bool alreadyDead = victimAnimator && victimAnimator->GetBool("Dead");
    if (!gameManager) {
        WarnFieldNotSet(killer, "gameManager", "a kill frees no place for another policeman");
    } else if (!alreadyDead) {
        gameManager->spawnCount -= 1.0f;
    }
    killer.log().Info(police ? "Police Hit" : "Enemy Hit");
    if (!victimAnimator) {
        killer.log().WarningOnce(killer.type().name + ".victimAnimator." + victim.name,
                                 "'" + victim.name + "' is tagged " + victim.tag +
                                     " but has no Animator; it cannot die");
        return deathType;
    }
    victimAnimator->SetLayerWeight(1, 0.0f);
    victimAnimator->SetLayerWeight(2, 0.0f);
    victimAnimator->SetInteger("DeathType", deathType);
    victimAnimator->SetBool("Dead", true);
    return deathType;
}

void ThirdPersonShooter::OnTriggerEnter(engine::Collider& other) {
    engine::GameObject& visitor = other.gameObject();
    // A collider at the top of the hierarchy (a money pickup) has no parent: it is no
    // entry zone, but the money and mission tests still apply to it.
    engine::Transform* parent = visitor.transform().parent();
    if (parent && parent->gameObject().CompareTag("Vehicle")) {
        engine::GameObject& vehicle = parent->gameObject();
        log().Info(vehicle.name);
        // This static is shared: SmoothFollowCSharp follows the same vehicle once inVehicle is
        // set.
        statics<GameManager>().vehicle = vehicle;
        if (enterVehicleBtn) enterVehicleBtn->SetActive(true);
    }
    // The shared routine credits a pickup once, even when a vehicle's zone takes it this step.
    if (visitor.name == "Money(Clone)") CollectMoney(*this, visitor);
    if (visitor.CompareTag("Mission")) {
        log().Info("Entered Mission");
        if (!missionManager)
            return WarnFieldNotSet(*this, "missionManager", "no mission is offered");
        // The zone object's name is what tells the manager which mission was entered, so renaming
        // such an object changes what is passed here.
        missionManager->MissionDialogActive(visitor.name);
        // Set only when a manager is present, since the branch above returns first.
        statics<MissionManager>().missionStart = true;
    }
}

void ThirdPersonShooter::OnTriggerExit(engine::Collider& other) {
    engine::Transform* parent = other.gameObject().transform().parent();
    // The same parent test as on entry, so leaving a pickup or a mission zone does not clear the
    // selected vehicle.
    if (!parent || !parent->gameObject().CompareTag("Vehicle")) return;
    statics<GameManager>().vehicle = nullptr;
    if (enterVehicleBtn) enterVehicleBtn->SetActive(false);
}

void ThirdPersonShooter::Advert() {
    log().Info("Advert");
}

}  // namespace game
