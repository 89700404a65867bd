#pragma once
// Mission1 ("White Van Man"): follow the van at a distance that neither spooks nor loses the
// driver until it reaches the stop zone, stop there and get out, enter the yard, kill its four
// soldiers and leave through the last zone. The mission is timed; the best time (lower is
// better) is kept under "Mission1Best". The zones (Mission1Waypoints) move the class-wide
// stage; this component runs the clock, the distance band, the death check, the per-stage
// step and the result panels.

#include "engine/core/engine.h"
#include "game/state/scene_flags.h"

namespace engine {
class Image;
class Slider;
class Text;
}  // namespace engine

namespace game {

class DonePlayerHealth;

class Mission1 : public engine::Behaviour {
public:
    // Kept where the van's script below this layer raises `vanEnd` (game/state/scene_flags.h).
    using StaticsKey = Mission1Flags;
    using Statics = Mission1Flags::Statics;

    // The distance band, in metres of van-to-player distance less kBandOffset.
    static constexpr float kBandOffset = 25.0f;
    static constexpr float kGreenFrom = 25.0f;
    static constexpr float kGreenTo = 75.0f;
    static constexpr float kFailAtOrBelow = 0.0f;
    static constexpr float kFailAtOrAbove = 100.0f;
    static constexpr float kSliderNeutral = 50.0f;
    static constexpr float kNoRecordBest = 10000.0f;

    engine::Ref<engine::GameObject> player;  // tagged "Player": the character or the driven car
    engine::Ref<engine::Slider> distanceSlider;
    engine::Ref<engine::Image> slider;  // the slider's fill, green or red by the band
    engine::Ref<engine::GameObject> yellowVan;
    engine::Vector3 vanStartPos{0.0f};
    engine::Quaternion vanStartRot = engine::IdentityRotation();
    float distance = 0.0f;        // [Units: m] van to player at the last check
    float actualDistance = 0.0f;  // [Units: m] distance - 25, what the slider shows
    bool gameOver = false;        // the band was broken; shown at the next frame step
    engine::Ref<engine::GameObject> gameOverPanel;  // shown when the player dies
    engine::Ref<engine::GameObject> gamePanel;
    engine::Ref<engine::GameObject> missionFinishPanel;  // completion and a broken band
    float timer = 0.0f;                                  // [Units: s of game time]
    engine::Ref<engine::GameObject> waypoint1;
    engine::Ref<engine::GameObject> waypoint2;
    engine::Ref<engine::GameObject> waypoint3;
    engine::Ref<DonePlayerHealth> playerHealth;
    engine::Ref<engine::GameObject> missionPanel;
    engine::Ref<engine::GameObject> playerControlsPanel;
    engine::Ref<engine::GameObject> VehicleControlsPanel;
    bool missionStarted = false;
    engine::Ref<engine::Text> missionHeader;
    engine::Ref<engine::Text> missionText;
    engine::Ref<engine::Text> time;  // the running clock
    engine::Ref<engine::Text> bestTime;
    engine::Ref<engine::Text> endTime;
    engine::Ref<engine::Text> endBestTime;
    engine::Ref<engine::Text> missionCompleteHeader;
    engine::Ref<engine::Text> missionCompleteText;
    engine::Ref<engine::Text> gameOverText1;
    engine::Ref<engine::GameObject> soldier1;
    engine::Ref<engine::GameObject> soldier2;
    engine::Ref<engine::GameObject> soldier3;
    engine::Ref<engine::GameObject> soldier4;
    bool soldier1Dead = false;
    bool soldier2Dead = false;
    bool soldier3Dead = false;
    bool soldier4Dead = false;

    // The creation step runs at the frame's Start point after the mission object is first
    // activated, so the mission manager has already taken the player out of any vehicle and
    // the "Player" tag names the character.
    void Start();
    void Update();

    void StartMission();
    void Reset();

    static void Describe(engine::TypeInfo<Mission1>& t);

private:
    // Each returns false when a reference it needs is missing: the frame step ends there.
    bool ShowDistanceFailure();
    bool MeasureDistance();
    bool ShowDeath();
    bool RunStageStep(bool resultShownThisStep);
    bool Complete(bool resultShownThisStep);
    bool Missing(const engine::Object* reference, const char* field);
    void Advert();
};

// The fill colour and the outcome of one distance check.
struct DistanceBand {
    bool green = false;
    bool fails = false;
};
DistanceBand ClassifyDistance(float actualDistance);

}  // namespace game
