#pragma once
// Level2Manager: runs the way-point race level. A countdown of 20 s, which every way point
// collected extends by 5 s; reaching the finish with all 13 way points completes the level
// and pays 2000 money, with fewer (or out of time) the level is lost.

#include <string>

#include "engine/core/engine.h"
#include "game/state/scene_flags.h"

namespace engine {
class Text;
}

namespace game {

class Level2Manager : public engine::Behaviour {
public:
    // Kept where the finish flag below this layer raises `mission2Complete`
    // (game/state/scene_flags.h).
    using StaticsKey = Level2Flags;
    using Statics = Level2Flags::Statics;

    static constexpr float kStartSeconds = 20.0f;
    static constexpr float kOpeningShotSeconds = 2.0f;
    static constexpr int kReward = 2000;
    // The race trigger's count at the finish: fewer way points lose the level.
    static constexpr int kWayPointsNeeded = 13;

    engine::Ref<engine::Text> mission1;        // objective text
    engine::Ref<engine::Text> gameOverReason;  // reason on the game-over panel
    engine::Ref<engine::Text> raceTime;        // shows the countdown
    std::string timerFormatted;                // the countdown text last shown
    bool gameOver = false;
    bool gameEnding = false;  // the out-of-time loss has been handled
    bool gameComplete = false;
    engine::Ref<engine::GameObject> gameOverPanel;
    engine::Ref<engine::GameObject> gamePanel;
    engine::Ref<engine::GameObject> missionCompletePanel;
    engine::Ref<engine::GameObject> cameraHotel;  // the opening shot, destroyed after 2 s
    float timer = 0.0f;                           // [Units: s] since the level started
    bool runningAdvert = false;

    void Start();
    void Update();

    void GameOver();
    void GameComplete();

    static void Describe(engine::TypeInfo<Level2Manager>& t);

private:
    void SetReason(const char* text);
    void Advert();
};

}  // namespace game
