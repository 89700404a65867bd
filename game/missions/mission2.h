#pragma once
// Mission2 ("Cops Most Wanted"): survive the police for as long as possible. While it runs,
// the shared sighting record stands on the player every frame, so every policeman hunts him;
// it ends when the player's health falls to 0 or below, and the time survived is the result (the
// record under "Mission2Best" keeps the longest). The mission starts itself the first time
// its object is activated.

#include "engine/core/engine.h"

namespace engine {
class Text;
}

namespace game {

class DoneLastPlayerSighting;
class DonePlayerHealth;

class Mission2 : public engine::Behaviour {
public:
    struct Statics {
        bool finished = false;  // cleared by Reset; nothing else uses it
    };

    engine::Ref<DonePlayerHealth> playerHealth;  // looked up on creation
    engine::Ref<DoneLastPlayerSighting> lastPlayerSighting;
    engine::Ref<engine::GameObject> player;  // looked up on creation: the character
    engine::Ref<engine::GameObject> gamePanel;
    engine::Ref<engine::GameObject> gameOverPanel;  // this mission's result panel
    engine::Ref<engine::GameObject> missionPanel;
    engine::Ref<engine::GameObject> playerControlsPanel;
    engine::Ref<engine::GameObject> VehicleControlsPanel;
    bool missionStarted = false;
    float timer = 0.0f;  // [Units: s of game time] time survived
    engine::Ref<engine::Text> missionHeader;
    engine::Ref<engine::Text> missionText;
    engine::Ref<engine::Text> time;  // the running clock
    engine::Ref<engine::Text> bestTime;
    engine::Ref<engine::Text> endTime;
    engine::Ref<engine::Text> endBestTime;
    engine::Ref<engine::Text> missionCompleteHeader;
    engine::Ref<engine::Text> missionCompleteText;

    // The creation step runs at the frame's Start point after the mission object is first
    // activated, once the mission manager has taken the player out of any vehicle.
    void Start();
    void Update();

    void StartMission();
    void Reset();
    // Waits 3 seconds of game time and ends; nothing starts it.
    engine::Routine FailedMission();

    static void Describe(engine::TypeInfo<Mission2>& t);

private:
    bool Missing(const engine::Object* reference, const char* field);
    void EndMission();
    void Advert();
};

}  // namespace game
