#pragma once
// RaceCarScript: added to the vehicle while it is driven. It turns the vehicle's trigger
// contacts into race events, level-2 waypoint events and mission offers.

#include <string>
#include <vector>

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
    void OnTriggerExit(engine::Collider& other);

    static void Describe(engine::TypeInfo<RaceCarScript>& t);

private:
    // Mission markers the car is inside, with how many of its colliders touch each: a car of
    // several colliders (body, entry zone, pickup zone) drives into a marker once, and is
    // offered its mission once, not once per collider (after a decline, again only when it
    // drives out and back in).
    struct MarkerContact {
        engine::Ref<engine::GameObject> marker;
        int colliders = 0;
    };
    std::vector<MarkerContact> markersInside_;
    // Counts a contact with `marker`; true when it is the car's first.
    bool EnterMarker(engine::GameObject& marker);
    // The level-2 scene's race waypoints and end flag.
    void LevelSceneContact(engine::GameObject& other);
};

}  // namespace game
