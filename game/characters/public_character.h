#pragma once
// PublicCharacter: every non-police person of the city: a pedestrian, an enemy soldier or a
// sniper. It walks a loop of patrol points with its navigation agent and watches for the
// player with a view cone and a sight ray inside its spherical trigger volume (the volume's
// radius is the sight range). Seeing the player, a soldier walks at the player firing
// cosmetic shots, a sniper stops, a pedestrian stands. Its shots are effects only: they never
// change the player's health.
//
// The player's shot marks the character it hits by writing two fields; the character acts on
// them in its late step:
//   hitPoint  the name of the body-part object whose collider the shot hit ("head", ...)
//   death     true once a shot has hit; it starts the death sequence, which runs once
// Dying drops a money pickup at the muzzle point, plays the death chosen by the body part,
// drops the weapon and freezes the body in its last pose.
//
// The kind is two flags: a pedestrian has neither, a soldier `enemySoldier`, a sniper
// `enemySniper`. The root object is tagged "Public" (pedestrian) or "Enemy" (soldier,
// sniper); this component tests no tags itself except "Player", once, on creation.

#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace engine {
class Animator;
class Collider;
class NavMeshAgent;
class SphereCollider;
}  // namespace engine

namespace game {

class PublicCharacter : public engine::Behaviour {
public:
    // Fields in declaration order; the public ones are set in the scene or template.
    engine::Ref<engine::GameObject> player;  // the first object tagged "Player", on creation
    engine::Ref<engine::GameObject> weapon;  // held while alive, dropped at death
    std::string hitPoint;                    // the body part the killing shot hit
    float fieldOfViewAngle = 110.0f;         // [Units: degrees] full width of the view cone
    bool death = false;                      // set by the player's shot
    bool enemySoldier = false;
    bool enemySniper = false;
    bool playerInRange = false;  // the player's collider is inside the trigger volume
    bool playerInSight = false;  // the last sight test inside the volume saw the player
    std::vector<engine::Ref<engine::GameObject>> points;  // patrol points, visited in order
    engine::Ref<engine::GameObject> bulletSpawnPoint;     // muzzle: shots and the money
    engine::Ref<engine::GameObject> cartridgeSpawnPoint;
    engine::Ref<engine::GameObject> bulletSoundClone, bulletSoundPrefab;
    engine::Ref<engine::GameObject> bulletLineClone, bulletLinePrefab;
    engine::Ref<engine::GameObject> muzzleFlashClone, muzzleFlashPrefab;
    engine::Ref<engine::GameObject> cartridgeClone, cartridgePrefab;
    engine::Ref<engine::GameObject> moneyClone, moneyPrefab;

    void Start();
    void OnTriggerStay(engine::Collider& other);
    void OnTriggerExit(engine::Collider& other);
    void LateUpdate();

    void GotoNextPoint();
    void Patrol();
    void Shoot();
    // Reached by scheduled calls.
    void ResetShoot();
    void DropWeapon();
    void DeathFinish();
    // Back at the post it started from, alive and patrolling from its first point, its weapon
    // in its hand and its animator at its defaults (a story mission re-arming its guards). The
    // money it dropped stays where it fell.
    void ReturnToPost();

    // Run state, readable by tests and reports.
    bool dying() const { return dying_; }
    bool patrolling() const { return patrol_; }
    bool shooting() const { return shooting_; }
    int destPoint() const { return destPoint_; }

    static void Describe(engine::TypeInfo<PublicCharacter>& t);

    // Patrol and reaction speeds of the agent. [Units: m/s]
    static constexpr float kPatrolSpeed = 0.4f;
    static constexpr float kSoldierChaseSpeed = 0.5f;
    static constexpr float kSniperSpeed = 0.0f;
    static constexpr float kArrivalDistance = 0.5f;  // [Units: m] next point when closer
    static constexpr float kShotReset = 0.2f;        // [Units: s]

private:
    void SightTest();
    void BeginDeath();
    void SetForwardToAgentSpeed();

    bool dying_ = false;
    bool patrol_ = false;
    bool shooting_ = false;
    engine::Ref<engine::Animator> anim;
    engine::Ref<engine::NavMeshAgent> agent;
    engine::Ref<engine::SphereCollider> sphereCol;
    int destPoint_ = 0;
    std::string sightLine_;

    // Where it started, and how it held its weapon, for ReturnToPost.
    bool started_ = false;
    engine::Vector3 postPosition_{0.0f};
    engine::Quaternion postRotation_ = engine::IdentityRotation();
    engine::Ref<engine::GameObject> weaponParent_;
    engine::Vector3 weaponLocalPosition_{0.0f};
    engine::Quaternion weaponLocalRotation_ = engine::IdentityRotation();
    bool weaponKinematic_ = true;
    bool weaponColliderEnabled_ = false;
};

// The player's shot at `hitObject`: when its root is tagged "Public" or "Enemy", the root's
// PublicCharacter gets `hitPoint` (the hit object's name) and `death`. True when it marked
// one; a tagged root without the component is told once, as a warning naming `shooter`.
bool MarkStreetCharacterHit(const engine::Component& shooter, engine::GameObject& hitObject);

}  // namespace game
