#pragma once
// VehicleScript: marks a drivable vehicle as a car or a truck, which chooses the camera
// set-up while it is driven.

#include "engine/core/engine.h"

namespace game {

class VehicleScript : public engine::Behaviour {
public:
    bool isCar = false;
    bool isTruck = false;

    static void Describe(engine::TypeInfo<VehicleScript>& t) {
        t.Name("VehicleScript");
        t.Field("isCar", &VehicleScript::isCar);
        t.Field("isTruck", &VehicleScript::isTruck);
        t.Poolable();  // data only
    }
};

}  // namespace game
