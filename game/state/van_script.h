#pragma once
// VanScript: the van followed in mission 1. Reaching its end point raises the mission's flag
// and removes the van a second later. A van with a `driver` (a street character kept
// inactive, as in the van level) lets him step out at its "DoorSpawn" as it goes.

#include "engine/core/engine.h"

namespace game {

class VanScript : public engine::Behaviour {
public:
    void OnCollisionEnter(engine::Collision& collision);

    engine::Ref<engine::GameObject> driver;

    static void Describe(engine::TypeInfo<VanScript>& t) {
        t.Name("VanScript");
        t.Field("driver", &VanScript::driver);
        t.Operation("Kill", &VanScript::Kill);
    }

private:
    void Kill();
};

}  // namespace game
