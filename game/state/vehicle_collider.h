#pragma once
// VehicleCollider: a trigger volume that selects a vehicle overlapping it and collects money
// pickups that overlap it. Only the solid colliders of vehicles select or get retagged, and
// not while the player drives; every visitor named "Money(Clone)" is collected.

#include "engine/core/engine.h"

namespace game {

class VehicleCollider : public engine::Behaviour {
public:
    void OnTriggerStay(engine::Collider& other);
    void OnTriggerExit(engine::Collider& other);

    static void Describe(engine::TypeInfo<VehicleCollider>& t) { t.Name("VehicleCollider"); }
};

}  // namespace game
