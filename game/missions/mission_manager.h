#pragma once
// MissionManager: offers the mission of a marker the player walks or drives into, starts the
// accepted one, and brings free roam back when its result panel is closed.

#include <string>

#include "engine/core/engine.h"
#include "game/missions/mission_table.h"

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

    // The steps the mission table's start and reset entries are made of.
    // Activates the mission panel and a mission object; false when either is missing.
    bool ActivateMission(const engine::Ref<engine::GameObject>& missionObject);
    void ExitVehicleForMission();
    // Shows the mission markers; false without them.
    bool ShowMissionPoints();
};

}  // namespace game
