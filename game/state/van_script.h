#pragma once
// VanScript: the van followed in mission 1. Reaching its end point raises the mission's flag
// and removes the van a second later.

#include "engine/core/engine.h"

namespace game {

class VanScript : public engine::Behaviour {
public:
    void OnCollisionEnter(engine::Collision& collision);

    static void Describe(engine::TypeInfo<VanScript>& t) {
        t.Name("VanScript");
        t.Operation("Kill", &VanScript::Kill);
    }

private:
    void Kill() { runtime().Destroy(gameObject()); }
};

}  // namespace game
