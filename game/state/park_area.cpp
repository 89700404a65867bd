#include "game/state/park_area.h"

#include "engine/physics/collider.h"
#include "game/state/scene_flags.h"

namespace game {

void ParkArea::Describe(engine::TypeInfo<ParkArea>& t) {
    t.Name("ParkArea");
    t.Field("parkArea", &ParkArea::parkArea, {0, 100});
}

void ParkArea::OnTriggerEnter(engine::Collider& other) {
    // A driven vehicle is tagged "Player", so only an undriven one parks.
    const bool vehicle = other.gameObject().transform().root().gameObject().CompareTag("Vehicle");
    if (vehicle && parkArea == 1) {
        log().Info("Parked");
        statics<Level1Flags>().mission1Stage = 3;
    }
    if (vehicle && parkArea == 2) {
        log().Info("Parked");
        statics<Level1Flags>().mission1Stage = 4;
    }
}

}  // namespace game
