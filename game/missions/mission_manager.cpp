#include "game/missions/mission_manager.h"

#include "engine/ui/text.h"
#include "game/characters/done_last_player_sighting.h"
#include "game/missions/mission1.h"
#include "game/missions/mission2.h"
#include "game/missions/race1.h"
#include "game/missions/race2.h"
#include "game/missions/race3.h"
#include "game/missions/race4.h"
#include "game/state/game_manager.h"

namespace game {

namespace {

constexpr std::string_view kRaceOffer =
    "Follow the waypoints, be fast and dont look back, get in a car quick the clock is ticking!";

// The object of a mission component, or none.
engine::Ref<engine::GameObject> ObjectOf(const engine::Component* mission) {
    return mission ? engine::Ref<engine::GameObject>(mission->gameObject()) : nullptr;
}

}  // namespace

bool FindMissionOffer(std::string_view missionId, MissionOffer& offer) {
    // Tested in this order, by exact comparison.
    if (missionId == "Race1" || missionId == "Race3" || missionId == "Race4") {
        offer = {"Start Race?", kRaceOffer};
    } else if (missionId == "Race2") {
        offer = {"Start Long Race?", "Turn around and drive fast in a straight line"};
    } else if (missionId == "Mission1") {
        offer = {"Start Mission?",
                 "The driver leaving the hotel triggers a memory. Follow him carefully."};
    } else if (missionId == "Mission2") {
        offer = {"Start Mission?",
                 "Most Wanted. The cops are onto you. They are coming!! Shoot or be shot!"};
    } else {
        return false;
    }
    return true;
}

void MissionManager::Describe(engine::TypeInfo<MissionManager>& t) {
    t.Name("MissionManager");
    t.Field("player", &MissionManager::player);
    t.Field("mainCamera", &MissionManager::mainCamera);
    t.Field("missionStartPanel", &MissionManager::missionStartPanel);
    t.Field("playerControlsPanel", &MissionManager::playerControlsPanel);
    t.Field("VehicleControlsPanel", &MissionManager::VehicleControlsPanel);
    t.Field("missionFinishPanel", &MissionManager::missionFinishPanel);
    t.Field("gameOverPanel", &MissionManager::gameOverPanel);
    t.Field("gamePanel", &MissionManager::gamePanel);
    t.Field("missionPanel", &MissionManager::missionPanel);
    t.Field("missionPoints", &MissionManager::missionPoints);
    t.Field("lastPlayerSighting", &MissionManager::lastPlayerSighting);
    t.Field("currentMission", &MissionManager::currentMission);
    t.Field("missionHeader", &MissionManager::missionHeader);
    t.Field("missionText", &MissionManager::missionText);
    t.Field("mission1", &MissionManager::mission1);
    t.Field("mission2", &MissionManager::mission2);
    t.Field("race1", &MissionManager::race1);
    t.Field("race2", &MissionManager::race2);
    t.Field("race3", &MissionManager::race3);
    t.Field("race4", &MissionManager::race4);
    t.Field("missionPanelActive", &MissionManager::missionPanelActive);
    t.Field("waypointSoundClone", &MissionManager::waypointSoundClone);
    t.Field("waypointSoundPrefab", &MissionManager::waypointSoundPrefab);
    t.Field("gameManager", &MissionManager::gameManager);
    t.Operation("MissionDialogActive", &MissionManager::MissionDialogActive);
    t.Operation("MissionDialogDeActive", &MissionManager::MissionDialogDeActive);
    t.Operation("MissionStart", &MissionManager::MissionStart);
    t.Operation("MissionFinished", &MissionManager::MissionFinished);
    t.Operation("WaypointSound", &MissionManager::WaypointSound);
    t.Static("currentSelectdMission", &Statics::currentSelectdMission);
    t.Static("missionStart", &Statics::missionStart);
}

void MissionManager::Update() {
    currentMission = statics<MissionManager>().currentSelectdMission;
}

void MissionManager::MissionDialogActive(const std::string& mission) {
    // A missing reference ends the operation at the step that needs it.
    if (!player) return;
    player->SetActive(true);
    time().timeScale = 0.0f;
    if (!missionStartPanel) return;
    missionStartPanel->SetActive(true);
    statics<MissionManager>().currentSelectdMission = mission;
    if (!playerControlsPanel) return;
    playerControlsPanel->SetActive(false);
    MissionOffer offer;
    if (!FindMissionOffer(mission, offer)) return;  // the labels keep the previous offer
    if (!missionHeader) return;
    missionHeader->text = offer.header;
    if (!missionText) return;
    missionText->text = offer.text;
}

void MissionManager::MissionDialogDeActive() {
    time().timeScale = 1.0f;
    if (!missionStartPanel) return;
    missionStartPanel->SetActive(false);
    statics<MissionManager>().missionStart = false;
    if (statics<GameManager>().inVehicle) {
        if (player) player->SetActive(false);
    } else if (playerControlsPanel) {
        playerControlsPanel->SetActive(true);
    }
}

bool MissionManager::ActivateMission(const engine::Ref<engine::GameObject>& missionObject) {
    if (!missionPanel) return false;
    missionPanel->SetActive(true);
    if (!missionObject) return false;
    missionObject->SetActive(true);
    return true;
}

void MissionManager::ExitVehicleForMission() {
    if (gameManager) gameManager->ExitVehicle();
}

void MissionManager::MissionStart() {
    time().timeScale = 1.0f;
    if (!missionStartPanel) return;
    missionStartPanel->SetActive(false);
    if (!missionPoints) return;
    missionPoints->SetActive(false);
    statics<MissionManager>().missionStart = false;
    if (statics<GameManager>().inVehicle) {
        if (!player) return;
        player->SetActive(false);
    } else {
        if (!playerControlsPanel) return;
        playerControlsPanel->SetActive(true);
    }

    const std::string& selected = statics<MissionManager>().currentSelectdMission;
    if (selected == "Mission1") {
        if (!ActivateMission(ObjectOf(mission1.get()))) return;
        mission1->StartMission();
        ExitVehicleForMission();
    } else if (selected == "Mission2") {
        if (!ActivateMission(ObjectOf(mission2.get()))) return;
        // Mission 2 starts itself when its object is first activated.
        ExitVehicleForMission();
    } else if (selected == "Race1") {
        if (!StartRace<Race1>(race1)) return;
    } else if (selected == "Race2") {
        if (!StartRace<Race2>(race2)) return;
    } else if (selected == "Race3") {
        if (!StartRace<Race3>(race3)) return;
    } else if (selected == "Race4") {
        if (!StartRace<Race4>(race4)) return;
    }

    if (statics<GameManager>().inVehicle && player) player->SetActive(false);
}

bool MissionManager::ShowMissionPoints() {
    if (!missionPoints) return false;
    missionPoints->SetActive(true);
    return true;
}

template <class Race>
bool MissionManager::StartRace(const engine::Ref<Race>& race) {
    if (!ActivateMission(ObjectOf(race.get()))) return false;
    race->StartMission();
    return true;
}

template <class Race>
bool MissionManager::ResetRace(const engine::Ref<Race>& race) {
    if (!race) return false;
    race->Reset();
    return ShowMissionPoints();
}

void MissionManager::MissionFinished() {
    time().timeScale = 1.0f;
    if (!lastPlayerSighting) return;
    lastPlayerSighting->position = lastPlayerSighting->resetPosition;

    std::string& selected = statics<MissionManager>().currentSelectdMission;
    bool reset = true;
    if (selected == "Race1") {
        reset = ResetRace<Race1>(race1);
    } else if (selected == "Race2") {
        reset = ResetRace<Race2>(race2);
    } else if (selected == "Race3") {
        reset = ResetRace<Race3>(race3);
    } else if (selected == "Race4") {
        reset = ResetRace<Race4>(race4);
    } else if (selected == "Mission1") {
        reset = false;
        if (mission1) {
            mission1->Reset();
            reset = ShowMissionPoints();
        }
    }
    if (!reset) return;
    selected.clear();

    if (missionFinishPanel) missionFinishPanel->SetActive(false);
    if (gameOverPanel) gameOverPanel->SetActive(false);
    if (gamePanel) gamePanel->SetActive(true);
    // The controls of the state the player is in: a race finished at the wheel gives back the
    // steering stick and pedal alone, not the on-foot stick and buttons over them.
    const bool driving = statics<GameManager>().inVehicle;
    if (VehicleControlsPanel && driving) VehicleControlsPanel->SetActive(true);
    if (playerControlsPanel) playerControlsPanel->SetActive(!driving);
}

void MissionManager::WaypointSound() {
    if (!waypointSoundPrefab || !mainCamera) return;
    waypointSoundClone = runtime().Instantiate(
        *waypointSoundPrefab, mainCamera->transform().position(), engine::IdentityRotation());
}

}  // namespace game
