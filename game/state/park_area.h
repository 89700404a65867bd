#pragma once
// ParkArea: one of the two parking areas of the level-1 scene. A vehicle that drives in moves
// the level on to its next stage (3 for area 1, 4 for area 2).

#include "engine/core/engine.h"

namespace game {

class ParkArea : public engine::Behaviour {
public:
    int parkArea = 0;  // 1 or 2, set in the scene; any other value parks nothing

    void OnTriggerEnter(engine::Collider& other);

    static void Describe(engine::TypeInfo<ParkArea>& t);
};

}  // namespace game
