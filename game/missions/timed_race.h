#pragma once
// TimedRace: the shared design of the street races 1, 3 and 4. The driver takes every
// waypoint against a countdown that each waypoint extends by 5 s, then drives through the
// finish. RaceCarScript on the driven vehicle writes the waypoints, the extra time and the
// finish into the race's class-wide fields; this component runs the clocks and shows the
// result. Race1, Race3 and Race4 differ only in their TimedRaceMember and keep class-wide
// fields of their own.

#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/routine.h"

namespace engine {
class Text;
}

namespace game {

class DonePlayerHealth;

// What sets one timed race apart from the others.
struct TimedRaceMember {
    std::string_view missionId;  // "Race1": the marker's name and the offer's id
    float countdown;             // [Units: s] the time allowed before any waypoint
    float waypointTotal;         // waypoints to take before the finish counts as a win
    std::string_view header;     // the mission panel's header
    std::string_view bestTimeKey;
    std::string_view startLog;   // written on creation; empty for none
    std::string_view finishLog;  // written when the finish is handled
};

// The class-wide fields every timed race keeps, one copy per race class. Until the race's
// component is created, the count holds the class's own start value.
template <int kInitialWaypointCount>
struct TimedRaceStatics {
    bool finished = false;
    float timer = 0.0f;  // [Units: s] time left
    // Waypoints still to take; below 0 when more were taken than the total.
    float waypointCount = static_cast<float>(kInitialWaypointCount);
};

template <class Race>
class TimedRace : public engine::Behaviour {
public:
    engine::Ref<DonePlayerHealth> playerHealth;
    engine::Ref<engine::GameObject> player;
    engine::Ref<engine::GameObject> mainCamera;
    engine::Ref<engine::GameObject> gamePanel;
    engine::Ref<engine::GameObject> gameOverPanel;
    engine::Ref<engine::GameObject> missionFinishPanel;  // carries the fade's CanvasGroup
    engine::Ref<engine::GameObject> missionPanel;
    engine::Ref<engine::GameObject> playerControlsPanel;
    engine::Ref<engine::GameObject> vehicleControlsPanel;
    bool missionStarted = false;
    bool missionFailed = false;
    float raceTime = 0.0f;  // [Units: s] elapsed game time of the race
    engine::Ref<engine::Text> missionHeader;
    engine::Ref<engine::Text> missionText;
    engine::Ref<engine::Text> time;  // the countdown
    engine::Ref<engine::Text> bestTime;
    engine::Ref<engine::Text> endTime;
    engine::Ref<engine::Text> endBestTime;
    engine::Ref<engine::Text> missionCompleteHeader;
    engine::Ref<engine::Text> missionCompleteText;
    engine::Ref<engine::Text> gameOverText1;
    engine::Ref<engine::Text> gameOverText2;
    float displayWaypointCount = 0.0f;

    // The creation step: the first time the mission object is activated in a scene run.
    void Start();
    void Update();

    void StartMission();
    // Back to not running: clocks and count reset, the mission object hidden and its
    // waypoints and finish brought back for the next run.
    void Reset();
    // Waits 3 s of game time; nothing starts it.
    engine::Routine FailedMission();

    static void DescribeRace(engine::TypeInfo<Race>& t);

private:
    auto& shared() const { return statics<Race>(); }
    const TimedRaceMember& member() const { return Race::kMember; }
    void GameOver();
    void Advert();
    // The result of a run that reached the finish: a win with every waypoint taken.
    void FinishRace();
    void ShowTimeUp();
};

}  // namespace game
