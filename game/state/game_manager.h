#pragma once
// GameManager: the shared game state of a play scene. It switches the player between walking
// and driving, spawns police at rotating points, pauses, retries and quits, keeps the money
// label current and shows the game-over panel. The gamepad follows it between walking and
// driving (gamepad_controls.h).

#include <vector>

#include "engine/core/engine.h"
#include "game/state/gamepad_controls.h"
#include "game/state/gamepad_menus.h"

namespace engine {
class Text;
}

namespace game {

class GameManager : public engine::Behaviour {
public:
    struct Statics {
        engine::Ref<engine::GameObject> vehicle;
        engine::Ref<engine::GameObject> currentTarget;
        bool inVehicle = false;
        bool gameOver = false;
        bool acceleratorOn = false;
        int money = 0;
        bool CanShowAd = false;
    };

    // Scene references and settings, in declaration order.
    engine::Ref<engine::GameObject> player;
    engine::Ref<engine::GameObject> Thecamera;
    engine::Ref<engine::GameObject> enterVehicleButton;
    engine::Ref<engine::GameObject> vehicleSelected;
    engine::Ref<engine::GameObject> vehicleControls;
    engine::Ref<engine::GameObject> playerControls;
    engine::Ref<engine::GameObject> gameOverPanel;
    engine::Ref<engine::GameObject> pausePanel;
    bool gameEnding = false;
    engine::Ref<engine::Text> moneyText;
    engine::Ref<engine::GameObject> policePrefab;
    std::vector<engine::Ref<engine::GameObject>> policeSpawn;
    int currentSpawn = 0;
    float spawnCount = 0.0f;
    float maxSpawn = 8.0f;

    void Start();
    void Update();
    void FixedUpdate();

    // Buttons.
    void EnterVehicle();
    void ExitVehicle();
    void Pause();
    void UnPause();
    void Retry();
    void Quit();
    void EndGame();
    void Accelerate() {}
    void NotAccelerateCar() {}
    void Braking() {}
    void NotBraking() {}
    void BrakingReset() {}

    // Run by the repeating call.
    void SpawnPolice();

    static void Describe(engine::TypeInfo<GameManager>& t);

private:
    void Advert();
    void ShowMoney();

    engine::Ref<engine::GameObject> policeClone;
    engine::Vector3 characterHidePosition{0.0f, -10.0f, 0.0f};
    int AdShown = 0;
    GamepadControls gamepad_;
    GamepadMenus padMenus_;
};

}  // namespace game
