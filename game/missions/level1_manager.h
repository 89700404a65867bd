#pragma once
// Level1Manager: runs the van level. The player gets into his van and follows the yellow van
// at a safe distance (50 to 100 m) to the shipping yard, parks at the area shown, then parks
// again back at the hotel. Getting too close or falling too far behind loses the level.

#include "engine/core/engine.h"
#include "game/state/scene_flags.h"

namespace engine {
class Image;
class Slider;
class Text;
}  // namespace engine

namespace game {

class Level1Manager : public engine::Behaviour {
public:
    // Kept where the parking areas and the van below this layer raise them
    // (game/state/scene_flags.h).
    using StaticsKey = Level1Flags;
    using Statics = Level1Flags::Statics;

    // The band the follower must keep: `actualDistance` is the distance less this.
    static constexpr float kDistanceShift = 25.0f;  // [Units: m]
    static constexpr float kOpeningShotSeconds = 7.0f;

    engine::Ref<engine::Text> mission1;        // objective text
    engine::Ref<engine::Text> gameOverReason;  // reason on the game-over panel
    engine::Ref<engine::Slider> distanceSlider;
    engine::Ref<engine::Image> slider;          // the slider's image, green or red
    engine::Ref<engine::GameObject> yellowVan;  // the van to follow
    engine::Ref<engine::GameObject> player;     // the follower whose distance is measured
    float distance = 0.0f;                      // [Units: m] this frame
    float actualDistance = 0.0f;                // [Units: m] distance - 25
    bool gameOver = false;
    engine::Ref<engine::GameObject> gameOverPanel;
    engine::Ref<engine::GameObject> gamePanel;
    engine::Ref<engine::GameObject> missionCompletePanel;
    engine::Ref<engine::GameObject> cameraHotel;  // the opening shot, destroyed after 7 s
    float timer = 0.0f;                           // [Units: s] since the level started
    bool runningAdvert = false;
    engine::Ref<engine::GameObject> parkArrow;   // marks the first parking area
    engine::Ref<engine::GameObject> parkArrow2;  // marks the second

    void Start();
    void Update();

    // For the scene to call once the player is in his van.
    void InVanTrigger();
    void GameOver();

    static void Describe(engine::TypeInfo<Level1Manager>& t);

private:
    void FollowDistanceRule();
    void SetObjective(const char* text);
    void Advert();
};

}  // namespace game
