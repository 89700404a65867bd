#pragma once
// MissionManager: offers the mission of a marker the player walks or drives into, starts the
// accepted one, and brings free roam back when its result panel is closed.

#include <string>
#include <string_view>

#include "engine/core/engine.h"

namespace engine {
class Text;
}

namespace game {

class DoneLastPlayerSighting;
class GameManager;
class Mission1;
class Mission2;
class Race1;
class Race2;
class Race3;
class Race4;

class MissionManager : public engine::Behaviour {
public:
    struct Statics {
        std::string currentSelectdMission;
        bool missionStart = false;
    };

    engine::Ref<engine::GameObject> player;
    engine::Ref<engine::GameObject> mainCamera;
    engine::Ref<engine::GameObject> missionStartPanel;
    engine::Ref<engine::GameObject> playerControlsPanel;
    engine::Ref<engine::GameObject> VehicleControlsPanel;
    engine::Ref<engine::GameObject> missionFinishPanel;
    engine::Ref<engine::GameObject> gameOverPanel;
    engine::Ref<engine::GameObject> gamePanel;
    engine::Ref<engine::GameObject> missionPanel;
    engine::Ref<engine::GameObject> missionPoints;
    engine::Ref<DoneLastPlayerSighting> lastPlayerSighting;
    std::string currentMission;
    engine::Ref<engine::Text> missionHeader;
    engine::Ref<engine::Text> missionText;
    bool missionPanelActive = false;
    // The story missions' objects, held by their components: a mission object without its
    // component is refused when the scene loads.
    engine::Ref<Mission1> mission1;
    engine::Ref<Mission2> mission2;
    // The races' objects, held by their components in the same way.
    engine::Ref<Race1> race1;
    engine::Ref<Race2> race2;
    engine::Ref<Race3> race3;
    engine::Ref<Race4> race4;
    engine::Ref<engine::GameObject> waypointSoundClone;
    engine::Ref<engine::GameObject> waypointSoundPrefab;
    engine::Ref<GameManager> gameManager;

    void Awake() { missionPanelActive = false; }
    void Update();

    void MissionDialogActive(const std::string& mission);
    void MissionDialogDeActive();
    void MissionStart();
    void MissionFinished();
    void WaypointSound();

    static void Describe(engine::TypeInfo<MissionManager>& t);

private:
    // Activates the mission panel and a mission object; false when either is missing.
    bool ActivateMission(const engine::Ref<engine::GameObject>& missionObject);
    void ExitVehicleForMission();
    bool ShowMissionPoints();
    // Activates a race's mission object and starts its race; false when a step could not run.
    template <class Race>
    bool StartRace(const engine::Ref<Race>& race);
    // Resets a race and shows the markers; false when a step could not run.
    template <class Race>
    bool ResetRace(const engine::Ref<Race>& race);
};

// The offer dialog's texts of a mission id; false for an id outside the catalogue.
struct MissionOffer {
    std::string_view header;
    std::string_view text;
};
bool FindMissionOffer(std::string_view missionId, MissionOffer& offer);

}  // namespace game
