#pragma once
// ThirdPersonShooter: the player character's combat buttons and contact trigger. While the
// player aims it casts a ray from the muzzle every frame and allows a shot only when that ray
// hits something; a shot spawns the tracer, muzzle flash, cartridge and sound, and kills the
// policeman or enemy soldier it hit (through their animators) or leaves a bullet hole. The
// crouch buttons lower and raise the camera point. The trigger selects the vehicle whose
// entry zone the player stands in, collects money pickups and opens mission offers. Once the
// player's health is below zero it hides the play panels and fades in the game-over panel.
//
// Independent of UserInput: each has its own aim and shot state and its own effect templates.

#include <string_view>

#include "engine/core/engine.h"
#include "engine/physics/raycast_hit.h"

namespace engine {
class Animator;
class Collider;
}  // namespace engine

namespace game {

class DonePlayerHealth;
class GameManager;
class MissionManager;
class Race2;

class ThirdPersonShooter : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> bulletSpawnPoint;     // the muzzle: where the aim ray starts
    engine::Ref<engine::GameObject> cartridgeSpawnPoint;  // where the spent cartridge appears
    engine::Ref<engine::GameObject> rifle;                // shown only while aiming
    engine::Ref<engine::GameObject> enterVehicleBtn;
    engine::Ref<engine::GameObject> cameraPoint;  // lowered while crouching
    engine::RaycastHit hit;  // the last muzzle ray (empty after a miss): the next shot's target
    engine::Ref<engine::GameObject> bulletLineClone, bulletLinePrefab;
    engine::Ref<engine::GameObject> muzzleFlashClone, muzzleFlashPrefab;
    engine::Ref<engine::GameObject> bulletHoleClone, bulletHolePrefab;
    engine::Ref<engine::GameObject> cartridgeClone, cartridgePrefab;
    engine::Ref<engine::GameObject> bulletSoundClone, bulletSoundPrefab;
    bool aim = false;
    bool shooting = false;  // a shot's reset is pending
    bool crouching = false;
    bool shootEnabled = false;   // the last muzzle ray cast while aiming hit something
    bool advertRunning = false;  // the death sequence has made its one advert call
    engine::Ref<engine::Animator> anim;
    engine::Ref<MissionManager> missionManager;
    engine::Ref<Race2> race2;  // not read
    int deathType = 0;         // 1, 2 or 3: the death animation of the last kill
    engine::Ref<DonePlayerHealth> playerHealth;
    engine::Ref<engine::GameObject> gameOverPanel;  // carries a CanvasGroup for the fade
    engine::Ref<engine::GameObject> gamePanel;
    engine::Ref<engine::GameObject> playerControlsPanel;
    engine::Ref<engine::GameObject> vehicleControlsPanel;
    engine::Ref<GameManager> gameManager;

    static constexpr float kAimRange = 100.0f;       // [Units: m] of the muzzle ray
    static constexpr float kResetShootDelay = 0.1f;  // [Units: s] of game time between shots
    static constexpr float kCrouchDrop = 0.7f;       // [Units: m] the camera point moves

    void Awake();
    void Update();
    void OnTriggerEnter(engine::Collider& other);
    void OnTriggerExit(engine::Collider& other);

    // Buttons.
    void FireWeapon();
    void AimUp();
    void AimDown();
    void CrouchDown();
    void StandUp();

    // The death animation variant of a random draw from 0 to 29.
    static int DeathTypeForDraw(int draw) { return draw < 10 ? 1 : draw < 20 ? 2 : 3; }

    static void Describe(engine::TypeInfo<ThirdPersonShooter>& t);

private:
    void Shoot();
    void ResetShoot() { shooting = false; }
    void Advert();
    void AimRay();
    void DeathSequence();
};

// The death of a policeman (`police`) or soldier at the player's hand, by a shot or by his
// car: a death type drawn from 0 to 29, "Police Hit" or "Enemy Hit" logged, the victim's
// animator told (layers 1 and 2 off, "DeathType", "Dead"), and the first death of a victim
// frees a place in the police spawner of `gameManager`. Returns the death type.
int KillByPlayer(engine::Component& killer, engine::GameObject& victim, bool police,
                 GameManager* gameManager);

}  // namespace game
