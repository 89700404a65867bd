#pragma once
// Race2: the carpark race. A clock counts up until the driven vehicle reaches the finish on
// the car park's roof (RaceCarScript sets `finished`); there are no waypoints, no time limit
// and no way to lose. The clock runs 50 units per second of game time, and the record
// "Race2Best" is kept in those units, lower being better.

#include "engine/core/engine.h"
#include "engine/core/routine.h"

namespace engine {
class Text;
}

namespace game {

class DonePlayerHealth;

class Race2 : public engine::Behaviour {
public:
    struct Statics {
        bool finished = false;
    };

    // [Units: clock units per second of game time]
    static constexpr float kClockRate = 50.0f;

    engine::Ref<DonePlayerHealth> playerHealth;
    engine::Ref<engine::GameObject> player;
    engine::Ref<engine::GameObject> gamePanel;
    engine::Ref<engine::GameObject> missionFinishPanel;  // carries the fade's CanvasGroup
    engine::Ref<engine::GameObject> missionPanel;
    engine::Ref<engine::GameObject> playerControlsPanel;
    engine::Ref<engine::GameObject> vehicleControlsPanel;
    bool missionStarted = false;
    bool missionFailed = false;
    float timer = 0.0f;  // [Units: 1/50 s of game time] the race clock
    engine::Ref<engine::Text> missionHeader;
    engine::Ref<engine::Text> missionText;
    engine::Ref<engine::Text> time;  // the running clock
    engine::Ref<engine::Text> bestTime;
    engine::Ref<engine::Text> endTime;
    engine::Ref<engine::Text> endBestTime;
    engine::Ref<engine::Text> missionCompleteHeader;
    engine::Ref<engine::Text> missionCompleteText;

    // The creation step: the first time the mission object is activated in a scene run.
    void Start();
    void Update();

    void StartMission();
    void Reset();
    // Waits 3 s of game time; nothing starts it.
    engine::Routine FailedMission();

    static void Describe(engine::TypeInfo<Race2>& t);

private:
    void FinishRace();
};

}  // namespace game
