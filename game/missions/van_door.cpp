/*
 * Switches the player between driving his van and walking beside it. GetOut and GetIn mirror each
 * other: each flips driving_, the engine, the character, the two sets of controls, the two views
 * and the game manager's current target. A call that does not fit the present state returns at
 * once, so repeating one is harmless. Apart from the character in GetOut, references that are not
 * set are skipped.
 */
#include "game/missions/van_door.h"

#include "engine/render/camera.h"
#include "engine/vehicles/vehicle_controller.h"
#include "game/state/game_manager.h"
#include "game/state/shot_effects.h"

namespace game {

void VanDoor::Describe(engine::TypeInfo<VanDoor>& t) {
    t.Name("VanDoor");
    t.Field("player", &VanDoor::player);
    t.Field("playerControls", &VanDoor::playerControls);
    t.Field("footView", &VanDoor::footView);
    t.Field("vehicleControls", &VanDoor::vehicleControls);
    t.Field("drivingView", &VanDoor::drivingView);
    t.Field("getInButton", &VanDoor::getInButton);
    t.Field("driving", &VanDoor::driving_);
    t.Operation("GetOut", &VanDoor::GetOut);
    t.Operation("GetIn", &VanDoor::GetIn);
}

void VanDoor::GetOut() {
    if (!driving_) return;
    // Checked before driving_ changes, so without a character the van stays driven, with its
    // engine and controls as they were.
    if (!player) return WarnFieldNotSet(*this, "player", "nobody gets out");
    driving_ = false;
    if (auto* controller = GetComponent<engine::VehicleController>()) controller->StopEngine();
    engine::Transform& body = player->transform();
    const engine::Transform& van = transform();
    const engine::Transform* door = van.Find("DoorSpawn");
    // Standing upright beside the van, facing the way it faces.
    engine::Vector3 facing = van.forward();
    // Dropping the height part keeps the character upright when the van stands on a slope; only
    // the van's heading is kept.
    facing.y = 0.0f;
    // Without a "DoorSpawn" child he is placed at the van's own position.
    body.SetPositionAndRotation(door ? door->position() : van.position(),
                                engine::LookRotation(facing, engine::vec3::up));
    // The view first: the character takes the main camera when he first wakes.
    if (drivingView) drivingView->SetEnabled(false);
    if (footView) footView->SetActive(true);
    if (vehicleControls) vehicleControls->SetActive(false);
    if (playerControls) playerControls->SetActive(true);
    player->SetActive(true);
    statics<GameManager>().currentTarget = player;
}

void VanDoor::GetIn() {
    if (driving_) return;
    driving_ = true;
    if (player) player->SetActive(false);
    if (getInButton) getInButton->SetActive(false);
    // He leaves the entry zone by leaving the street: the selection goes with him.
    auto& shared = statics<GameManager>();
    // Cleared only when this van is the selected vehicle; a selection of another one stays.
    if (shared.vehicle.get() == &gameObject()) shared.vehicle = nullptr;
    // From here the target is the van itself, as the character was just made inactive.
    shared.currentTarget = gameObject();
    if (playerControls) playerControls->SetActive(false);
    if (vehicleControls) vehicleControls->SetActive(true);
    if (footView) footView->SetActive(false);
    if (drivingView) drivingView->SetEnabled(true);
    if (auto* controller = GetComponent<engine::VehicleController>()) controller->StartEngine();
}

}  // namespace game
