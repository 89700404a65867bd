#pragma once
// What the on-foot input controllers share: their fields, the creation step, tilt fire, the
// camera view blend and spine aiming of the late step, the aim ray, the body turn, the
// camera-relative move, and the shot with its five effects. UserInput and UserInputOld
// differ only in where the drive input comes from and which steps run every physics step.

#include <string_view>

#include "engine/animation/animator.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/physics/raycast_hit.h"

namespace game {

class CharMove;

class UserInputBase : public engine::Behaviour {
public:
    float aimingWeight = 0.0f;  // 0 normal view .. 1 aim view
    float vertical = 0.0f;      // -1..1 this physics step's forward/back input
    float horizontal = 0.0f;    // -1..1 this physics step's sideways input
    float aimingZ = 180.0f;     // [Units: deg] spine correction about z while aiming
    float aimingX = -170.0f;    // [Units: deg] about x
    float aimingY = 230.0f;     // [Units: deg] about y
    float point = 400.0f;       // [Units: m] along the camera's ray to the spine's aim point
    float accelXInitial = 0.0f, accelYInitial = 0.0f;  // [Units: g] read at creation
    float accelXCurrent = 0.0f, accelYCurrent = 0.0f;  // [Units: g] read this frame
    float deadZoneXSlow = 0.0f, deadZoneYSlow = 0.0f;  // [Units: px] the left-zone drag's dead zone
    float normalViewX = 0.0f, normalViewY = 0.0f,
          normalViewZ = 0.0f;                                 // [Units: m] camera in the rig
    float aimViewX = 0.0f, aimViewY = 0.0f, aimViewZ = 0.0f;  // [Units: m] camera while aiming
    bool walkByDefault = false;             // walking (half speed) is the default gait
    bool lookInCameraDirection = true;      // the look position follows the camera
    bool aim = false;                       // aiming; nothing in the game sets it
    bool shooting = false;                  // a shot's reset is pending; blocks further shots
    bool crouching = false;                 // blocks the grenade throw
    bool rotationOn = false;                // bend the spine while aiming
    engine::Ref<engine::GameObject> cam;    // the camera
    engine::Ref<engine::GameObject> spine;  // bent while aiming
    engine::Ref<engine::GameObject> bulletSpawnPoint;     // the muzzle
    engine::Ref<engine::GameObject> cartridgeSpawnPoint;  // where spent cartridges appear
    engine::Ref<engine::GameObject> bulletHoleClone, bulletHolePrefab;
    engine::Ref<engine::GameObject> bulletSoundClone, bulletSoundPrefab;
    engine::Ref<engine::GameObject> bulletLineClone, bulletLinePrefab;
    engine::Ref<engine::GameObject> muzzleFlashClone, muzzleFlashPrefab;
    engine::Ref<engine::GameObject> cartridgeClone, cartridgePrefab;
    engine::Vector3 lookPos{0.0f};     // handed to the motor; the body turns toward it next step
    engine::Vector3 camForward{0.0f};  // the camera's forward, flat and normalised
    engine::Vector3 move{0.0f};        // the camera-relative move handed to the motor
    engine::Vector3 initialTouch{0.0f};
    engine::Ref<engine::Animator> anim;
    engine::Ref<CharMove> character;
    engine::RaycastHit
        camCurrenthit;  // the last aim ray's hit (empty after a miss); every shot's target
    engine::Vector3 moveTouch{0.0f};

    void Awake();
    void Update();
    void LateUpdate();

    // Buttons.
    void FireWeapon();
    void Shoot();
    void ResetShoot();
    void ThrowGrenade();

    static constexpr float kResetShootDelay = 0.2f;  // [Units: s] of game time between shots

protected:
    template <class T>
    static void DescribeShared(engine::TypeInfo<T>& t);

    void TiltFire();
    // Fires one shot unless one is pending.
    void Trigger();
    void ApplyKeyOverrides();
    // The ray from the camera and what aiming does with keys; while aiming only.
    void AimStep();
    void TurnBody(float dt);
    void ComputeMove();
    // Gait, look position and the motor call that end every physics step.
    void FinishStep();

private:
};

template <class T>
void UserInputBase::DescribeShared(engine::TypeInfo<T>& t) {
    t.Field("aimingWeight", &T::aimingWeight, {0, 1});
    t.Field("vertical", &T::vertical, {-1, 1});
    t.Field("horizontal", &T::horizontal, {-1, 1});
    t.Field("aimingZ", &T::aimingZ, {-1e6, 1e6});
    t.Field("aimingX", &T::aimingX, {-1e6, 1e6});
    t.Field("aimingY", &T::aimingY, {-1e6, 1e6});
    t.Field("point", &T::point, {-1e6, 1e6});
    t.Field("deadZoneXSlow", &T::deadZoneXSlow, {0, 10000});
    t.Field("deadZoneYSlow", &T::deadZoneYSlow, {0, 10000});
    t.Field("normalViewX", &T::normalViewX, {-100, 100});
    t.Field("normalViewY", &T::normalViewY, {-100, 100});
    t.Field("normalViewZ", &T::normalViewZ, {-100, 100});
    t.Field("aimViewX", &T::aimViewX, {-100, 100});
    t.Field("aimViewY", &T::aimViewY, {-100, 100});
    t.Field("aimViewZ", &T::aimViewZ, {-100, 100});
    t.Field("walkByDefault", &T::walkByDefault);
    t.Field("lookInCameraDirection", &T::lookInCameraDirection);
    t.Field("aim", &T::aim);
    t.Field("shooting", &T::shooting);
    t.Field("crouching", &T::crouching);
    t.Field("rotationOn", &T::rotationOn);
    t.Field("cam", &T::cam);
    t.Field("spine", &T::spine);
    t.Field("bulletSpawnPoint", &T::bulletSpawnPoint);
    t.Field("cartridgeSpawnPoint", &T::cartridgeSpawnPoint);
    t.Field("bulletHolePrefab", &T::bulletHolePrefab);
    t.Field("bulletSoundPrefab", &T::bulletSoundPrefab);
    t.Field("bulletLinePrefab", &T::bulletLinePrefab);
    t.Field("muzzleFlashPrefab", &T::muzzleFlashPrefab);
    t.Field("cartridgePrefab", &T::cartridgePrefab);
    t.Operation("FireWeapon", &T::FireWeapon);
    t.Operation("Shoot", &T::Shoot);
    t.Operation("ResetShoot", &T::ResetShoot);
    t.Operation("ThrowGrenade", &T::ThrowGrenade);
}

}  // namespace game
