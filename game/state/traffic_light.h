#pragma once
// TrafficLight: a street light that falls over once something hits it (its body starts with
// gravity off).

#include "engine/core/engine.h"

namespace game {

class TrafficLight : public engine::Behaviour {
public:
    void OnCollisionEnter(engine::Collision& collision);

    static void Describe(engine::TypeInfo<TrafficLight>& t) { t.Name("TrafficLight"); }
};

}  // namespace game
