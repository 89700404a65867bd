/*
 * Takes the player from a mission offer through accepting or declining it to the clean-up after
 * the result. MissionDialogActive pauses the game and stores the chosen id in the static
 * currentSelectdMission. MissionDialogDeActive or MissionStart then resumes time, and MissionStart
 * looks the id up and runs that mission's start step. MissionFinished uses the same id to run the
 * reset, so it is cleared only afterwards. GameManager's inVehicle decides which controls come
 * back and whether the character is hidden.
 */
#include "game/missions/mission_manager.h"

#include "engine/ui/text.h"
#include "game/characters/done_last_player_sighting.h"
// The mission components, complete for the fields that hold them.
#include "game/missions/mission1.h"
#include "game/missions/mission2.h"
#include "game/missions/race1.h"
#include "game/missions/race2.h"
#include "game/missions/race3.h"
#include "game/missions/race4.h"
#include "game/state/game_manager.h"

namespace game {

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
    // The field only mirrors the static, so a value written to it directly is replaced at the next
    // frame.
    currentMission = statics<MissionManager>().currentSelectdMission;
}

void MissionManager::MissionDialogActive(const std::string& mission) {
    // A missing reference ends the operation at the step that needs it.
    if (!player) return;
    // The character is inactive while the player drives, so he is switched on for the dialog; both
    // ways out of it hide him again when inVehicle is set.
    player->SetActive(true);
    time().timeScale = 0.0f;
    if (!missionStartPanel) return;
    missionStartPanel->SetActive(true);
    // Stored before the offer is looked up, so an id without an offer still becomes the selection.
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

// Declining leaves the selected id in place; only the start panel, time and controls go back.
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

// False means a reference was missing. The panel is shown first, so it stays visible even if the
// mission object turns out to be unset. A mission activated for the first time runs its creation
// step later, at the frame's Start point.
bool MissionManager::ActivateMission(const engine::Ref<engine::GameObject>& missionObject) {
    if (!missionPanel) return false;
    missionPanel->SetActive(true);
    if (!missionObject) return false;
    missionObject->SetActive(true);
    return true;
}

// Belongs before the mission's creation step, because missions look the player up by tag and a
// driven car carries that tag.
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

    const MissionEntry* mission = FindMission(statics<MissionManager>().currentSelectdMission);
    // An id with no table entry starts nothing and falls through to the last step; a start step
    // that returns false ends the operation here.
    if (mission && !mission->start(*this)) return;

    // The flag is read again because the start step may have taken the player out of the vehicle;
    // he is hidden only if he is still driving.
    if (statics<GameManager>().inVehicle && player) player->SetActive(false);
}

// Brings back the points that MissionStart hid, and reports false if there are none to show.
bool MissionManager::ShowMissionPoints() {
    if (!missionPoints) return false;
    missionPoints->SetActive(true);
    return true;
}

void MissionManager::MissionFinished() {
    // Also undoes the half speed that mission 2 sets when it ends.
    time().timeScale = 1.0f;
    if (!lastPlayerSighting) return;
    // Mission 2 writes the player's position here each frame, so without this the police would
    // keep a sighting after the mission is over.
    lastPlayerSighting->position = lastPlayerSighting->resetPosition;

    // A reference to the static itself, so clearing it below empties the shared id. If the reset
    // fails, the id and the panels stay as they are.
    std::string& selected = statics<MissionManager>().currentSelectdMission;
    // An id outside the table, or a mission without a reset, resets nothing and goes on.
    const MissionEntry* mission = FindMission(selected);
    if (mission && mission->reset && !mission->reset(*this)) return;
    selected.clear();

    // From here each reference is checked on its own, so a missing panel skips only its own line.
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
    // Needs both the prefab and the camera, since the sound is created at the camera's position.
    // The field keeps only the latest clone.
    if (!waypointSoundPrefab || !mainCamera) return;
    waypointSoundClone = runtime().Instantiate(
        *waypointSoundPrefab, mainCamera->transform().position(), engine::IdentityRotation());
}

}  // namespace game
