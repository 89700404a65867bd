#include "game/state/vehicle_collider.h"

#include "engine/physics/collider.h"
#include "game/state/game_manager.h"
#include "game/state/money_script.h"
#include "game/state/vehicle_script.h"

namespace game {

namespace {

// A solid collider of a drivable vehicle. Nothing else that passes through the volume (the
// ground it rests on, a character, a trigger volume such as a character's sight or an entry
// zone) selects a vehicle or gets its root retagged.
bool IsVehicleBody(const engine::Collider& collider) {
    if (collider.isTrigger) return false;
    return collider.gameObject().transform().root().gameObject().GetComponent<VehicleScript>() !=
           nullptr;
}

}  // namespace

void VehicleCollider::OnTriggerStay(engine::Collider& other) {
    engine::GameObject& visitor = other.gameObject();
    // While the player drives, the selection is the driven vehicle: a parked one under it must
    // not take its place, or GET OUT would leave from the wrong vehicle.
    const bool selecting = !statics<GameManager>().inVehicle;
    if (selecting && visitor.CompareTag("Vehicle") && IsVehicleBody(other)) {
        engine::GameObject& root = visitor.transform().root().gameObject();
        log().Info("Vehicle: ", root.name);
        statics<GameManager>().vehicle = root;
        root.tag = "Player";
    }
    if (visitor.name == "Money(Clone)") CollectMoney(*this, visitor);
}

void VehicleCollider::OnTriggerExit(engine::Collider& other) {
    if (statics<GameManager>().inVehicle || !IsVehicleBody(other)) return;
    other.gameObject().transform().root().gameObject().tag = "Vehicle";
    statics<GameManager>().vehicle = nullptr;
}

}  // namespace game
