/*
 * Runs one street character from its first patrol step to its death and back. Trigger callbacks
 * keep two sight flags, and LateUpdate reads them after first checking the death mark: it starts a
 * death, patrols, or reacts to the player. Start has to run first, because it caches the
 * components and records the post and the weapon's hold that ReturnToPost later restores. The
 * timed steps (ending a shot, dropping the weapon, freezing the body) are scheduled by name
 * through Invoke, so a revival must cancel them.
 */
#include "game/characters/public_character.h"

#include <cmath>
#include <string>

#include "engine/animation/animator.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "game/state/global.h"
#include "game/state/ray_layers.h"
#include "game/state/shot_effects.h"

namespace game {

namespace {

// One row of the death table: the body part hit picks the fall and its delays.
struct DeathRow {
    float dropWeaponAfter;   // [Units: s]
    float deathFinishAfter;  // [Units: s]
};

// Both delays count from the moment BeginDeath runs, not one after the other. After a head shot
// the weapon falls at 0.5 s and the body freezes at 3.0 s.
constexpr DeathRow kHeadShot{0.5f, 3.0f};
constexpr DeathRow kShoulderShot{0.2f, 3.0f};
constexpr DeathRow kChestShot{2.6f, 3.35f};

// The ray may leave through the character's own limbs; they are passed, not seen. A few
// steps cover every limb a ray can cross.
constexpr int kMaxOwnCollidersPassed = 8;
// Added to each distance travelled, so that the next ray starts beyond the surface just hit
// instead of on it.
constexpr float kPastOwnCollider = 0.001f;  // [Units: m]

}  // namespace

// Only writes the mark; the death itself begins in the character's next LateUpdate. Marking
// someone who is already dying overwrites hitPoint but restarts nothing, because dying_ stays set.
bool MarkStreetCharacterHit(const engine::Component& shooter, engine::GameObject& hitObject) {
    engine::GameObject& root = hitObject.transform().root().gameObject();
    if (!root.CompareTag("Enemy") && !root.CompareTag("Public")) return false;
    auto* person = root.GetComponent<PublicCharacter>();
    if (!person) {
        // The key joins the shooter's type and the root's name, so each such pair is reported
        // separately.
        shooter.log().WarningOnce(
            shooter.type().name + ".PublicCharacter." + root.name,
            "'" + root.name + "' is tagged " + root.tag + " but has no PublicCharacter");
        return false;
    }
    // The name comes from the object that was hit, not from the root, since BeginDeath compares it
    // with limb names.
    person->hitPoint = hitObject.name;
    person->death = true;
    return true;
}

void PublicCharacter::Describe(engine::TypeInfo<PublicCharacter>& t) {
    t.Name("PublicCharacter");
    t.Field("player", &PublicCharacter::player);
    t.Field("weapon", &PublicCharacter::weapon);
    t.Field("hitPoint", &PublicCharacter::hitPoint);
    t.Field("fieldOfViewAngle", &PublicCharacter::fieldOfViewAngle, {0, 360});
    t.Field("death", &PublicCharacter::death);
    t.Field("enemySoldier", &PublicCharacter::enemySoldier);
    t.Field("enemySniper", &PublicCharacter::enemySniper);
    t.Field("playerInRange", &PublicCharacter::playerInRange);
    t.Field("playerInSight", &PublicCharacter::playerInSight);
    // Run state: set by the character itself (a scene's value is overwritten at its start).
    t.Field("patrol", &PublicCharacter::patrol_);
    t.Field("dying", &PublicCharacter::dying_);
    t.Field("shooting", &PublicCharacter::shooting_);
    t.Field("destPoint", &PublicCharacter::destPoint_, {0, 1e6});
    t.Field("points", &PublicCharacter::points);
    t.Field("bulletSpawnPoint", &PublicCharacter::bulletSpawnPoint);
    t.Field("cartridgeSpawnPoint", &PublicCharacter::cartridgeSpawnPoint);
    t.Field("bulletSoundPrefab", &PublicCharacter::bulletSoundPrefab);
    t.Field("bulletLinePrefab", &PublicCharacter::bulletLinePrefab);
    t.Field("muzzleFlashPrefab", &PublicCharacter::muzzleFlashPrefab);
    t.Field("cartridgePrefab", &PublicCharacter::cartridgePrefab);
    t.Field("moneyPrefab", &PublicCharacter::moneyPrefab);
    t.Field("bulletSoundClone", &PublicCharacter::bulletSoundClone);
    t.Field("bulletLineClone", &PublicCharacter::bulletLineClone);
    t.Field("muzzleFlashClone", &PublicCharacter::muzzleFlashClone);
    t.Field("cartridgeClone", &PublicCharacter::cartridgeClone);
    t.Field("moneyClone", &PublicCharacter::moneyClone);
    // The strings that this file gives to Invoke are spelled like these operation names; a rename
    // has to change both.
    t.Operation("GotoNextPoint", &PublicCharacter::GotoNextPoint);
    t.Operation("Patrol", &PublicCharacter::Patrol);
    t.Operation("Shoot", &PublicCharacter::Shoot);
    t.Operation("ResetShoot", &PublicCharacter::ResetShoot);
    t.Operation("DropWeapon", &PublicCharacter::DropWeapon);
    t.Operation("DeathFinish", &PublicCharacter::DeathFinish);
    t.Operation("ReturnToPost", &PublicCharacter::ReturnToPost);
    // The sight ray is as long as the volume is wide: a volume of no size could never see.
    t.CheckSibling<engine::SphereCollider>(
        "radius", [](const PublicCharacter&, const engine::SphereCollider& sphere) {
            return sphere.radius > 0.0f ? std::string()
                                        : std::string("the sight range must be above 0");
        });
}

// Fields not reset here keep the scene's value: a character loaded with death set starts dying in
// its first LateUpdate.
void PublicCharacter::Start() {
    ReserveShotEffects(*this);
    anim = GetComponent<engine::Animator>();
    agent = GetComponent<engine::NavMeshAgent>();
    sphereCol = GetComponent<engine::SphereCollider>();
    // Without a player the character still patrols; it only never sees anyone.
    player = runtime().FindWithTag("Player");
    if (!player)
        log().WarningOnce("PublicCharacter.player",
                          "PublicCharacter: nothing is tagged Player; street characters patrol "
                          "without sight");
    if (!sphereCol) WarnFieldNotSet(*this, "SphereCollider", "the character never sees the player");
    dying_ = false;
    playerInRange = false;
    patrol_ = true;
    started_ = true;
    postPosition_ = transform().position();
    postRotation_ = transform().rotation();
    if (weapon) {
        engine::Transform* hand = weapon->transform().parent();
        // A weapon without a parent leaves this null, and ReturnToPost then restores it as a root
        // object with the same saved pose.
        weaponParent_ = hand ? engine::Ref<engine::GameObject>(hand->gameObject()) : nullptr;
        weaponLocalPosition_ = weapon->transform().localPosition();
        weaponLocalRotation_ = weapon->transform().localRotation();
        if (auto* body = weapon->GetComponent<engine::Rigidbody>())
            weaponKinematic_ = body->isKinematic;
        if (auto* box = weapon->GetComponent<engine::BoxCollider>())
            weaponColliderEnabled_ = box->enabled();
    }
    // Comes last because it needs the cached agent, and because the post must be recorded before
    // walking begins.
    GotoNextPoint();
}

void PublicCharacter::ReturnToPost() {
    if (!started_) return;  // never started: it is still where the scene put it
    // Drops pending DropWeapon and DeathFinish calls, which would otherwise disarm and freeze the
    // revived character. A pending ResetShoot goes too, so shooting_ must be cleared by hand
    // below, or a soldier would never fire again.
    CancelInvoke();
    // Cleared together with dying_: if death stayed true, the next LateUpdate would run BeginDeath
    // again.
    death = false;
    hitPoint.clear();
    dying_ = false;
    patrol_ = true;
    shooting_ = false;
    playerInRange = false;
    playerInSight = false;
    transform().SetPositionAndRotation(postPosition_, postRotation_);
    if (weapon) {
        engine::Transform& held = weapon->transform();
        // The parent is set before the saved pose, since that pose is relative to the parent.
        held.SetParent(weaponParent_ ? &weaponParent_->transform() : nullptr, false);
        held.SetLocalPosition(weaponLocalPosition_);
        held.SetLocalRotation(weaponLocalRotation_);
        if (auto* body = weapon->GetComponent<engine::Rigidbody>()) {
            // Motion gathered while the dropped weapon was a free body is cleared, so none of it
            // is left when the weapon is next released.
            body->SetVelocity(engine::Vector3(0.0f));
            body->SetAngularVelocity(engine::Vector3(0.0f));
            body->isKinematic = weaponKinematic_;
        }
        if (auto* box = weapon->GetComponent<engine::BoxCollider>())
            box->SetEnabled(weaponColliderEnabled_);
    }
    if (anim) {
        anim->SetEnabled(true);
        anim->ResetState();
    }
    if (agent) {
        // BeginDeath switched the agent off; it is switched on again before it is warped and given
        // a destination.
        agent->SetEnabled(true);
        agent->Warp(postPosition_);
    }
    // Reset before the call, so that the character heads for points[0] however far round the loop
    // it had come.
    destPoint_ = 0;
    GotoNextPoint();
}

// destPoint_ names the point to take next, not the one being walked to. With three points and
// destPoint_ 0, the call heads for point 0 and leaves 1; if point 1 is gone, the next call skips
// it, heads for 2 and wraps to 0.
void PublicCharacter::GotoNextPoint() {
    if (points.empty()) return;
    if (!agent) return WarnFieldNotSet(*this, "NavMeshAgent", "the character cannot walk");
    // A point removed from the scene is passed over; with none left the character stands.
    const int count = static_cast<int>(points.size());
    // One pass over the list at most, so a list with every point gone ends the loop and leaves the
    // agent's destination as it was.
    for (int tried = 0; tried < count; ++tried) {
        const engine::Ref<engine::GameObject>& point = points[static_cast<size_t>(destPoint_)];
        const int index = destPoint_;
        destPoint_ = (destPoint_ + 1) % count;
        if (point) {
            agent->SetDestination(point->transform().position());
            return;
        }
        log().WarningOnce(
            "PublicCharacter.points." + gameObject().name + "." + std::to_string(index),
            "PublicCharacter on '" + gameObject().name + "': patrol point " +
                std::to_string(index) + " is missing; it is skipped");
    }
}

// Passes on the speed the agent was given, not how fast it really moves. The caller must have
// checked agent.
void PublicCharacter::SetForwardToAgentSpeed() {
    if (anim) anim->SetFloat("Forward", agent->speed);
}

// Sets the speed every time, which undoes a chase or a sniper's stop. The destination is left
// alone, so a soldier who loses the player first walks on to where he last saw him, and takes a
// patrol point once within 0.5 m.
void PublicCharacter::Patrol() {
    if (!agent) return;
    agent->speed = kPatrolSpeed;
    SetForwardToAgentSpeed();
    if (agent->remainingDistance() < kArrivalDistance) GotoNextPoint();
}

void PublicCharacter::OnTriggerStay(engine::Collider& other) {
    if (!player || &other.gameObject() != player.get()) return;
    SightTest();
}

void PublicCharacter::SightTest() {
    log().Info("Player In Range");
    playerInRange = true;
    // Cleared first, so that every early return below means "not seen".
    playerInSight = false;

    engine::Transform& self = transform();
    const engine::Vector3 direction = player->transform().position() - self.position();
    // To a thousandth of a degree: a player placed on the cone's edge stays outside it, however
    // the positions round.
    const float angle = std::round(engine::Angle(direction, self.forward()) * 1000.0f) / 1000.0f;
    // With the default 110 degrees the limit is 55: 54.9 passes and 55.0 does not. Written as a
    // negated less-than, the test also rejects an angle that is not a number.
    if (!(angle < fieldOfViewAngle * 0.5f)) return;
    if (!sphereCol) return;

    const engine::Vector3 along = engine::Normalized(direction);
    // The start is raised by one unit but the direction is not changed, so the ray runs parallel
    // to the line between the two positions, above the ground.
    engine::Vector3 origin = self.position() + self.up();
    float length = sphereCol->radius;
    engine::RaycastHit hit;
    auto& physics = runtime().Get<engine::Physics>();
    // Each round moves the start past one of the character's own limbs and shortens the ray by the
    // same amount, so the total reach stays the sphere's radius. A limb met at 0.3 m on a 10 m ray
    // leaves 9.699 m.
    for (int passed = 0;; ++passed) {
        if (!physics.Raycast(origin, along, hit, length, kRayLayers)) return;
        const bool ownBody = &hit.gameObject->transform().root() == &self.root();
        // After eight limbs passed, the ninth hit is final whatever it is; if it is again a limb,
        // the player counts as unseen.
        if (!ownBody || passed == kMaxOwnCollidersPassed) break;
        const float travelled = engine::Distance(origin, hit.point) + kPastOwnCollider;
        origin += along * travelled;
        length -= travelled;
        if (length <= 0.0f) return;
    }

    // Written every physics step while the player is in range: the line's buffer is kept.
    sightLine_.assign("Sight Ray Hit: ").append(hit.gameObject->name);
    log().Info(sightLine_);
    // The collider hit must sit on the player object itself; one on a child object does not count
    // as seeing the player.
    if (hit.gameObject.get() == player.get()) {
        playerInSight = true;
        statics<Global>().lastPlayerPosition = player->transform().position();
    } else {
        playerInSight = false;
    }
}

void PublicCharacter::OnTriggerExit(engine::Collider& other) {
    // playerInSight keeps its last value here, which is why LateUpdate asks for both flags.
    if (player && &other.gameObject() == player.get()) playerInRange = false;
}

void PublicCharacter::LateUpdate() {
    if (death) {
        if (!dying_) BeginDeath();
        return;
    }
    if (!patrol_) return;
    if (!(playerInRange && playerInSight)) {
        Patrol();
        return;
    }
    if (!agent || !player) return;
    const engine::Vector3 target = player->transform().position();
    // Tested before enemySniper, so a character with both flags set acts as a soldier.
    if (enemySoldier) {
        agent->speed = kSoldierChaseSpeed;
        SetForwardToAgentSpeed();
        agent->SetDestination(target);
        // shooting_ holds the fire rate: it is set here and cleared by ResetShoot 0.2 s later, so
        // there are at most five shots a second.
        if (!shooting_) {
            shooting_ = true;
            Shoot();
        }
    } else if (enemySniper) {
        // Zero speed holds the sniper in place even though the destination follows the player.
        agent->speed = kSniperSpeed;
        SetForwardToAgentSpeed();
        agent->SetDestination(target);
    }
    // A pedestrian that sees the player neither walks on nor reacts: it waits.
}

void PublicCharacter::BeginDeath() {
    dying_ = true;
    patrol_ = false;
    if (agent) agent->SetEnabled(false);
    if (!bulletSpawnPoint) {
        WarnFieldNotSet(*this, "bulletSpawnPoint", "the character drops no money");
    } else {
        moneyClone = SpawnShotEffectAt(*this, moneyPrefab, "moneyPrefab", bulletSpawnPoint,
                                       "bulletSpawnPoint");
    }

    // The chest row is also the fallback. Names are compared exactly, so "Head" or an empty
    // hitPoint gets the chest death.
    DeathRow row = kChestShot;
    if (anim) {
        if (hitPoint == "head") {
            anim->SetBool("DeathHeadShot", true);
            row = kHeadShot;
        } else if (hitPoint == "rShldr") {
            anim->SetBool("ShoulderHitRight", true);
            anim->SetBool("DeathShoulderShot", true);
            row = kShoulderShot;
        } else if (hitPoint == "lShldr") {
            // Written out as false, so that the side does not depend on what the parameter held
            // before.
            anim->SetBool("ShoulderHitRight", false);
            anim->SetBool("DeathShoulderShot", true);
            row = kShoulderShot;
        } else {
            anim->SetBool("DeathChestShot", true);
        }
        // Whoever fired, a soldier's graph learns he is down (the story mission reads it).
        if (anim->HasParameter("Dead")) anim->SetBool("Dead", true);
    } else {
        if (hitPoint == "head") row = kHeadShot;
        if (hitPoint == "rShldr" || hitPoint == "lShldr") row = kShoulderShot;
    }
    Invoke("DropWeapon", row.dropWeaponAfter);
    Invoke("DeathFinish", row.deathFinishAfter);
}

void PublicCharacter::Shoot() {
    SpawnMuzzleEffects(*this);
    bulletSoundClone = SpawnShotEffectAt(*this, bulletSoundPrefab, "bulletSoundPrefab",
                                         bulletSpawnPoint, "bulletSpawnPoint");
    Invoke("ResetShoot", kShotReset);
}

void PublicCharacter::ResetShoot() {
    shooting_ = false;
}

void PublicCharacter::DropWeapon() {
    if (!weapon) return;
    engine::GameObject& held = *weapon;
    // Keeps the world pose, so the weapon starts to fall from where it was held.
    held.transform().SetParent(nullptr, true);
    if (auto* body = held.GetComponent<engine::Rigidbody>()) body->isKinematic = false;
    if (auto* box = held.GetComponent<engine::BoxCollider>()) box->SetEnabled(true);
}

void PublicCharacter::DeathFinish() {
    if (anim) anim->SetEnabled(false);
}

}  // namespace game
