#include "game/state/vehicle_collider.h"

#include "engine/physics/collider.h"
#include "game/state/game_manager.h"
#include "game/state/money_script.h"

namespace game {

void VehicleCollider::OnTriggerStay(engine::Collider& other) {
    engine::GameObject& visitor = other.gameObject();
    if (visitor.CompareTag("Vehicle")) {
        engine::GameObject& root = visitor.transform().root().gameObject();
        log().Info("Vehicle: " + root.name);
        statics<GameManager>().vehicle = root;
        root.tag = "Player";
    }
    if (visitor.name == "Money(Clone)") CollectMoney(*this, visitor);
}

void VehicleCollider::OnTriggerExit(engine::Collider& other) {
    other.gameObject().transform().root().gameObject().tag = "Vehicle";
    statics<GameManager>().vehicle = nullptr;
}

}  // namespace game
