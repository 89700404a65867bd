#pragma once
// WaterCollide: water that ends the free-roam game when the player or a vehicle touches it.

#include "engine/core/engine.h"

namespace game {

class WaterCollide : public engine::Behaviour {
public:
    void OnCollisionEnter(engine::Collision& collision);

    static void Describe(engine::TypeInfo<WaterCollide>& t) { t.Name("WaterCollide"); }
};

}  // namespace game
