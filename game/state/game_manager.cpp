#include "game/state/game_manager.h"

#include "engine/assets/component_registry.h"
#include "engine/input/input.h"
#include "engine/storage/settings.h"
#include "engine/ui/text.h"
#include "engine/vehicles/vehicle_controller.h"
#include "engine/vehicles/vehicle_follow_camera.h"
#include "game/state/advert_requests.h"
#include "game/state/saved_progress.h"
#include "game/state/vehicle_script.h"

namespace game {

using engine::GameObject;
using engine::Ref;

namespace {

// The race trigger a driven vehicle carries turns its contacts into race events: it belongs to
// the missions, above this layer, so it is added and removed by its registered name, as a
// scene file names a component. A runtime that never registered it (a test of this layer
// alone) drives without one.
constexpr std::string_view kRaceTrigger = "RaceCarScript";

void AddRaceTrigger(GameObject& vehicle) {
    if (const auto* type = vehicle.runtime().Get<engine::ComponentRegistry>().Find(kRaceTrigger))
        vehicle.AddComponent(*type);
}

void RemoveRaceTrigger(GameObject& vehicle) {
    for (const auto& component : vehicle.components()) {
        if (component->type().name == kRaceTrigger && !component->destroyRequested()) {
            vehicle.runtime().Destroy(*component);
            return;
        }
    }
}

}  // namespace

void GameManager::Describe(engine::TypeInfo<GameManager>& t) {
    t.Name("GameManager");
    t.Field("player", &GameManager::player);
    t.Field("Thecamera", &GameManager::Thecamera);
    t.Field("enterVehicleButton", &GameManager::enterVehicleButton);
    t.Field("vehicleSelected", &GameManager::vehicleSelected);
    t.Field("vehicleControls", &GameManager::vehicleControls);
    t.Field("playerControls", &GameManager::playerControls);
    t.Field("gameOverPanel", &GameManager::gameOverPanel);
    t.Field("pausePanel", &GameManager::pausePanel);
    t.Field("gameEnding", &GameManager::gameEnding);
    t.Field("moneyText", &GameManager::moneyText);
    t.Field("policeClone", &GameManager::policeClone);
    t.Field("policePrefab", &GameManager::policePrefab);
    t.Field("policeSpawn", &GameManager::policeSpawn);
    t.Field("currentSpawn", &GameManager::currentSpawn, {0, 1e6});
    t.Field("spawnCount", &GameManager::spawnCount, {0, 1e6});
    t.Field("maxSpawn", &GameManager::maxSpawn, {0, 1000});
    t.Operation("EnterVehicle", &GameManager::EnterVehicle);
    t.Operation("ExitVehicle", &GameManager::ExitVehicle);
    t.Operation("Pause", &GameManager::Pause);
    t.Operation("UnPause", &GameManager::UnPause);
    t.Operation("Retry", &GameManager::Retry);
    t.Operation("Quit", &GameManager::Quit);
    t.Operation("EndGame", &GameManager::EndGame);
    t.Operation("Accelerate", &GameManager::Accelerate);
    t.Operation("NotAccelerateCar", &GameManager::NotAccelerateCar);
    t.Operation("Braking", &GameManager::Braking);
    t.Operation("NotBraking", &GameManager::NotBraking);
    t.Operation("BrakingReset", &GameManager::BrakingReset);
    t.Operation("SpawnPolice", &GameManager::SpawnPolice);
    t.Static("vehicle", &Statics::vehicle);
    t.Static("currentTarget", &Statics::currentTarget);
    t.Static("inVehicle", &Statics::inVehicle);
    t.Static("gameOver", &Statics::gameOver);
    t.Static("acceleratorOn", &Statics::acceleratorOn);
    t.Static("money", &Statics::money);
    t.Static("CanShowAd", &Statics::CanShowAd);
}

void GameManager::Start() {
    Statics& shared = statics<GameManager>();
    time().timeScale = 1.0f;
    gameEnding = false;
    shared.gameOver = false;
    shared.money = runtime().Get<engine::Settings>().GetInt(keys::kMoney);
    shared.inVehicle = false;
    shared.currentTarget = player;
    currentSpawn = 0;
    InvokeRepeating("SpawnPolice", 1.0f, 5.0f);
    if (AdShown == 0 && shared.CanShowAd) {
        AdShown = 1;
        statics<AdvertRequests>().ShowFSAd = true;
    }
}

void GameManager::Update() {
    // A scene with no one on foot (the race level) is driven from the start.
    const bool menuUp = padMenus_.Update(runtime());
    gamepad_.Update(runtime(), statics<GameManager>().inVehicle || !player, menuUp);
    // The phone's back key (and B on a menu).
    if (runtime().Get<engine::Input>().GetKey(engine::Key::Escape) || padMenus_.backPressed())
        runtime().scenes.LoadScene(0);
    vehicleSelected = statics<GameManager>().vehicle;
    // Whoever clears the selection (the player leaving the entry zone, or a vehicle's collector
    // as a car leaves it), GET IN goes with it: there is nothing left to get into.
    if (!vehicleSelected && enterVehicleButton && enterVehicleButton->activeSelf())
        enterVehicleButton->SetActive(false);
    if (statics<GameManager>().gameOver) EndGame();
}

void GameManager::FixedUpdate() {
    // The stored setting is the source: a change made to the static alone is overwritten at the
    // next physics step.
    statics<GameManager>().money = runtime().Get<engine::Settings>().GetInt(keys::kMoney);
    ShowMoney();
}

void GameManager::ShowMoney() {
    if (moneyText) moneyText->text = MoneyDisplay(statics<GameManager>().money);
}

void GameManager::EndGame() {
    // Update calls this on each frame while gameOver is set; the latch makes the panel, the time
    // stop and the advert happen once per scene.
    if (gameEnding) return;
    gameEnding = true;
    time().timeScale = 0.0f;
    if (gameOverPanel) gameOverPanel->SetActive(true);
    Advert();
}

void GameManager::Advert() {
    log().Info("Advert");
}

void GameManager::EnterVehicle() {
    Statics& shared = statics<GameManager>();
    // With no vehicle selected (a stale GET IN) there is nothing to drive: the player stays
    // on foot where he is, not parked in the pit with no car.
    GameObject* vehicle = shared.vehicle.get();
    if (!vehicle) return;
    shared.inVehicle = true;
    if (player) {
        player->tag = "Untagged";
        player->transform().SetPosition(characterHidePosition);
    }
    if (auto* controller = vehicle->GetComponent<engine::VehicleController>()) {
        controller->SetEnabled(true);
        controller->StartEngine();
    }
    if (auto* follow =
            Thecamera ? Thecamera->GetComponent<engine::VehicleFollowCamera>() : nullptr) {
        follow->target = shared.vehicle;
        const auto* marker = vehicle->GetComponent<VehicleScript>();
        if (marker && marker->isCar) {
            follow->distance = 6.8f;
            follow->height = 2.5f;
            follow->heightOffset = 1.2f;
        } else if (marker && marker->isTruck) {
            follow->distance = 10.0f;
            follow->height = 6.0f;
            follow->heightOffset = 3.0f;
        }
    }
    if (playerControls) playerControls->SetActive(false);
    if (vehicleControls) vehicleControls->SetActive(true);
    vehicle->tag = "Player";
    shared.currentTarget = shared.vehicle;
    AddRaceTrigger(*vehicle);
}

void GameManager::ExitVehicle() {
    Statics& shared = statics<GameManager>();
    shared.inVehicle = false;
    if (player) {
        player->SetActive(true);
        player->tag = "Player";
    }
    if (auto* follow =
            Thecamera ? Thecamera->GetComponent<engine::VehicleFollowCamera>() : nullptr) {
        follow->target = player;
        follow->distance = 3.0f;
        follow->height = 2.0f;
        follow->heightOffset = 2.0f;
    }
    // The rest needs the vehicle being left: none is selected when a mission starts on foot,
    // and one selected in an earlier scene is gone.
    GameObject* vehicle = shared.vehicle.get();
    if (!vehicle) return;
    engine::Transform* door = vehicle->transform().Find("DoorSpawn");
    if (player && door) player->transform().SetPosition(door->position());
    if (playerControls) playerControls->SetActive(true);
    if (vehicleControls) vehicleControls->SetActive(false);
    if (auto* controller = vehicle->GetComponent<engine::VehicleController>())
        controller->StopEngine();
    vehicle->tag = "Vehicle";
    shared.currentTarget = player;
    RemoveRaceTrigger(*vehicle);
}

void GameManager::Pause() {
    time().timeScale = 0.0f;
    if (pausePanel) pausePanel->SetActive(true);
    if (playerControls) playerControls->SetActive(false);
}

void GameManager::UnPause() {
    time().timeScale = 1.0f;
    if (pausePanel) pausePanel->SetActive(false);
    // Paused at the wheel, the on-foot controls were already hidden: they come back on foot only.
    if (playerControls && !statics<GameManager>().inVehicle) playerControls->SetActive(true);
}

void GameManager::Retry() {
    statics<GameManager>().CanShowAd = true;
    const int index = runtime().scenes.GetActiveScene().buildIndex;
    // A scene without a place in the build list has a negative index and can only be reloaded by
    // name.
    if (index >= 0) {
        runtime().scenes.LoadScene(index);
    } else {
        runtime().scenes.LoadScene(runtime().scenes.GetActiveScene().name);
    }
}

void GameManager::Quit() {
    runtime().scenes.LoadScene("Title");
    Advert();
}

void GameManager::SpawnPolice() {
    // spawnCount counts police created and is not lowered here, so maxSpawn limits the scene's
    // total, not the number present. Skipped points do not count towards it.
    if (spawnCount < maxSpawn) {
        // Only the first five points take part; a scene with fewer skips the missing ones.
        const size_t index = static_cast<size_t>(currentSpawn);
        // A negative currentSpawn becomes a huge size_t and fails the bounds check, so it counts
        // as a missing point.
        GameObject* point = index < policeSpawn.size() ? policeSpawn[index].get() : nullptr;
        if (!point) {
            // The key contains the index, so each missing point gets its own single warning.
            log().WarningOnce(
                "GameManager.policeSpawn." + std::to_string(index),
                fmt::format(
                    "GameManager: police spawn point {} is missing; no police spawned there",
                    index));
        } else if (!policePrefab) {
            log().WarningOnce("GameManager.policePrefab", "GameManager: no police template set");
        } else {
            policeClone = runtime().Instantiate(*policePrefab, point->transform().position(),
                                                engine::IdentityRotation());
            spawnCount += 1.0f;
        }
    }
    // The index moves on whether or not anything spawned, so a missing point cannot block the
    // rotation: 0, 1, 2, 3, 4, then 0 again.
    currentSpawn = currentSpawn == 4 ? 0 : currentSpawn + 1;
}

}  // namespace game
