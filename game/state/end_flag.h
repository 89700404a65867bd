#pragma once
// EndFlag: the finish of the level-2 scene. A collider tagged "EndFlag" entering its volume
// completes the level (the level-2 manager acts on it).

#include "engine/core/engine.h"

namespace game {

class EndFlag : public engine::Behaviour {
public:
    void OnTriggerEnter(engine::Collider& other);

    static void Describe(engine::TypeInfo<EndFlag>& t) { t.Name("EndFlag"); }
};

}  // namespace game
