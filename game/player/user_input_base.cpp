/*
 * Turns the drive input into a camera-relative move, limits it, scales it by gait and hands it to
 * the motor with the aim flag and a look position. ComputeMove has to come before FinishStep,
 * which changes the move in place, while TurnBody works from the look position that an earlier
 * FinishStep stored. AimStep keeps its ray's hit in a field, and Shoot reads that field instead of
 * casting a ray of its own. Tilt, the fire button and Space all go through Trigger, which stays
 * blocked until the delayed ResetShoot.
 */
#include "game/player/user_input_base.h"

#include <string>

#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "game/characters/public_character.h"
#include "game/player/char_move.h"
#include "game/state/ray_layers.h"
#include "game/state/shot_effects.h"

namespace game {

namespace {

constexpr float kAimRayLength = 100.0f;     // [Units: m]
constexpr float kTiltFireThreshold = 0.2f;  // [Units: g] beyond the tilt at creation
constexpr float kKeyDrive = 0.8f;           // drive input of a held key
constexpr float kBodyTurnRate = 10.0f;      // [Units: 1/s] fraction of the turn per second
constexpr float kLookDistance = 100.0f;     // [Units: m]
constexpr float kViewBlendRate = 5.0f;      // [Units: 1/s] so a full blend takes 0.2 s

}  // namespace

void UserInputBase::Awake() {
    // A main camera replaces one that was already assigned; without a main camera the assigned one
    // stays.
    if (engine::Camera* main = engine::Camera::main(runtime())) cam = &main->gameObject();
    character = GetComponent<CharMove>();
    anim = GetComponent<engine::Animator>();
    crouching = false;
    aim = false;
    shooting = false;
    // However the device is held now becomes the rest pose that TiltFire measures from.
    const engine::Vector3& acceleration = runtime().Get<engine::Input>().acceleration();
    accelXInitial = acceleration.x;
    accelYInitial = acceleration.y;
    ReserveShotEffects(*this);
}

void UserInputBase::Update() {
    TiltFire();
}

void UserInputBase::TiltFire() {
    const engine::Vector3& acceleration = runtime().Get<engine::Input>().acceleration();
    accelXCurrent = acceleration.x;
    accelYCurrent = acceleration.y;
    // Only x counts, and only in one direction: with 0.1 at rest, firing needs more than 0.3. A
    // held tilt asks again every frame, and Trigger turns that into one shot per reset.
    if (accelXCurrent > accelXInitial + kTiltFireThreshold) Trigger();
}

void UserInputBase::Trigger() {
    if (shooting) return;
    // Set here and not in Shoot, so a direct call to Shoot neither checks nor sets the flag.
    shooting = true;
    Shoot();
}

void UserInputBase::FireWeapon() {
    Trigger();
}

void UserInputBase::ResetShoot() {
    shooting = false;
}

void UserInputBase::ThrowGrenade() {
    if (!crouching && anim) anim->SetTrigger("GrenadeTossStanding");
}

void UserInputBase::ApplyKeyOverrides() {
    const engine::Input& input = runtime().Get<engine::Input>();
    // A held key replaces the axis value instead of adding to it: with the joystick at 0.5, S
    // gives -0.8, not -0.3.
    if (input.GetKey(engine::Key::A)) {
        horizontal = -kKeyDrive;
    } else if (input.GetKey(engine::Key::D)) {
        horizontal = kKeyDrive;
    }
    if (input.GetKey(engine::Key::W)) vertical = kKeyDrive;
    if (input.GetKey(engine::Key::S)) vertical = -kKeyDrive;
}

void UserInputBase::AimStep() {
    const engine::Transform& camera = cam->transform();
    // The hit is written into the field, so it outlasts aiming and later shots still use it.
    const bool hit = runtime().Get<engine::Physics>().Raycast(
        camera.position(), camera.forward(), camCurrenthit, kAimRayLength, kRayLayers);
    if (hit) {
        engine::GameObject& hitObject = *camCurrenthit.gameObject;
        if (hitObject.transform().root().gameObject().CompareTag("Enemy"))
            log().Info("Enemy: ", hitObject.name);
        if (bulletSpawnPoint) bulletSpawnPoint->transform().LookAt(camCurrenthit.point);
    }
    const engine::Input& input = runtime().Get<engine::Input>();
    if (input.GetKey(engine::Key::G)) ThrowGrenade();
    if (input.GetKey(engine::Key::Space)) Trigger();
    if (input.GetKey(engine::Key::R)) runtime().scenes.LoadScene(0);
}

void UserInputBase::TurnBody(float dt) {
    engine::Transform& body = transform();
    engine::Vector3 direction = lookPos - body.position();
    // Keeps the body upright: it turns about the vertical axis only.
    direction.y = 0.0f;
    // Looking at its own position gives no direction to turn to.
    if (engine::Magnitude(direction) <= 0.0f) return;
    // A step of 0.02 s covers 0.2 of the remaining angle: 90 degrees off turns by 18, then by
    // 14.4.
    body.SetRotation(
        engine::Slerp(body.rotation(), engine::LookRotation(direction), dt * kBodyTurnRate));
}

void UserInputBase::ComputeMove() {
    const engine::Transform& camera = cam->transform();
    engine::Vector3 flat = camera.forward();
    // Without this, a camera looking down would push the move into the ground.
    flat.y = 0.0f;
    camForward = engine::Normalized(flat);
    move = vertical * camForward + horizontal * camera.right();
}

void UserInputBase::FinishStep() {
    // A full diagonal (1, 1) has length 1.41 and is cut to 1, while a half push keeps its 0.5.
    // This comes before the gait, or walking diagonally would be faster than walking straight.
    if (engine::Magnitude(move) > 1.0f) move = engine::Normalized(move);

    const bool walkToggle = runtime().Get<engine::Input>().GetKey(engine::Key::LeftShift) || aim;
    // Shift or aiming inverts the default gait: it slows a runner to half and brings a default
    // walker to full speed.
    const float gait = walkToggle != walkByDefault ? 0.5f : 1.0f;

    const engine::Transform& body = transform();
    const engine::Vector3 lookDirection =
        lookInCameraDirection && cam ? cam->transform().forward() : body.forward();
    // The point is so far off that the little the body moves before the next turn barely changes
    // the direction.
    lookPos = body.position() + lookDirection * kLookDistance;

    move *= gait;
    if (character) character->Move(move, aim, lookPos);
}

void UserInputBase::LateUpdate() {
    // Moves on from the current weight, so a change of aim halfway through the blend causes no
    // jump.
    aimingWeight =
        engine::MoveTowards(aimingWeight, aim ? 1.0f : 0.0f, kViewBlendRate * time().deltaTime);
    if (!cam) return;
    const float w = engine::Clamp01(aimingWeight);
    const engine::Vector3 normalView{normalViewX, normalViewY, normalViewZ};
    const engine::Vector3 aimView{aimViewX, aimViewY, aimViewZ};
    engine::Transform& camera = cam->transform();
    // Overwrites the local position every frame; to move the camera, move its parent.
    camera.SetLocalPosition(normalView + (aimView - normalView) * w);

    // After the animation has posed the skeleton, so the bend shows in this frame.
    if (aim && rotationOn && spine) {
        engine::Transform& bone = spine->transform();
        // LookAt replaces the whole rotation, so the correction has to follow it.
        bone.LookAt(camera.position() + camera.forward() * point);
        bone.Rotate({aimingX, aimingY, aimingZ});
    }
}

void UserInputBase::Shoot() {
    // A record that names no object (no aim ray has hit, or its object is gone) is a miss:
    // the effects still appear, but there is nothing to hold a hole and nobody is hit.
    engine::GameObject* hitObject = camCurrenthit.gameObject.get();
    // Turns +z onto the surface normal, so the hole faces out of the surface.
    const engine::Quaternion holeRotation =
        engine::FromToRotation(engine::vec3::forward, camCurrenthit.normal);

    SpawnMuzzleEffects(*this);
    if (hitObject) {
        bulletHoleClone = SpawnShotEffect(*this, bulletHolePrefab, "bulletHolePrefab",
                                          camCurrenthit.point, holeRotation);
        // As a child of the hit part, the hole moves along with it.
        if (bulletHoleClone) bulletHoleClone->transform().SetParent(&hitObject->transform());
    }
    bulletSoundClone = SpawnShotEffectAt(*this, bulletSoundPrefab, "bulletSoundPrefab",
                                         bulletSpawnPoint, "bulletSpawnPoint");

    if (hitObject) {
        engine::GameObject& root = hitObject->transform().root().gameObject();
        log().Info("Parent: ", root.tag);
        // Takes the part that was hit, not its root.
        MarkStreetCharacterHit(*this, *hitObject);
    }
    // The string has to match the method's name. The delay is game time, so while time is stopped
    // the reset does not come and Trigger stays blocked.
    Invoke("ResetShoot", kResetShootDelay);
}

}  // namespace game
