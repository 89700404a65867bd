#pragma once
// Mission1Waypoints: one trigger zone of mission 1. The van reaching zone 1 stops the chase
// (stage 2) and zone 10 takes the van off the street; the player on foot in zone 1 (stage 3)
// and in zone 2, the yard (stage 4), and the player on foot or driving in zone 3, the way out
// (stage 6), move the mission on. Each sets its stage whatever the stage was.

#include "engine/core/engine.h"

namespace engine {
class Collider;
}

namespace game {

class Mission1Waypoints : public engine::Behaviour {
public:
    int wayPoint = 0;                           // the zone: 1, 2, 3 or 10
    engine::Ref<engine::GameObject> yellowVan;  // zone 10 only

    void OnTriggerEnter(engine::Collider& other);

    static void Describe(engine::TypeInfo<Mission1Waypoints>& t);
};

}  // namespace game
