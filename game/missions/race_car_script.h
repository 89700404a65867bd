#pragma once
// RaceCarScript: added to the vehicle while it is driven. It turns the vehicle's trigger
// contacts into race events, level-2 waypoint events and mission offers.

#include <string>

#include "engine/core/engine.h"

namespace game {

class MissionManager;

class RaceCarScript : public engine::Behaviour {
public:
    std::string currentRace;
    engine::Ref<MissionManager> missionManager;

    void Awake();
    void Update();
    void OnTriggerEnter(engine::Collider& other);

    static void Describe(engine::TypeInfo<RaceCarScript>& t);

private:
    // A timed race's waypoint or finish.
    template <class Race>
    void TimedRaceContact(engine::GameObject& other, std::string_view waypointTag,
                          std::string_view finishName, const char* finishLog);
};

}  // namespace game
