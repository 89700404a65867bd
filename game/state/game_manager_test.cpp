/*
 * Tests the game manager by building small play scenes in code, stepping the runtime by hand and
 * reading back objects, settings, logs and class-wide state. Each play scene is wired while its
 * manager object is inactive, then woken, and a test steps at least one frame before it relies on
 * what the manager set up. The manager's statics belong to the runtime, not to a scene, so tests
 * can seed them before the manager exists and find them again after a reload. The last group adds
 * a two-scene build list to cover retry, quitting and the back key.
 */
#include "game/state/game_manager.h"

#include "engine/assets/component_registry.h"
#include "engine/core/application.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/physics/box_collider.h"
#include "engine/services/frame_services.h"
#include "engine/storage/settings.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/text.h"
#include "engine/vehicles/vehicle_controller.h"
#include "engine/vehicles/vehicle_follow_camera.h"
#include "game/frontend/admob_ads.h"
#include "game/frontend/title_exit.h"
#include "game/missions/race_car_script.h"
#include "game/state/vehicle_collider.h"
#include "game/state/vehicle_script.h"

namespace game {
namespace {

using engine::GameObject;

// A play scene built in code: the player, the chase camera, the panels, the money label, the
// police template and five spawn points along the x axis.
struct PlayScene {
    // Plain pointers to objects the runtime holds. They are good only while this scene is loaded,
    // so the tests that change scenes look the manager up through the runtime instead.
    GameObject* player;
    GameObject* camera;
    GameObject* playerControls;
    GameObject* vehicleControls;
    GameObject* gameOverPanel;
    GameObject* pausePanel;
    engine::Text* moneyText;
    GameManager* manager;

    // With fewer than five `spawnPoints` the manager's list is simply shorter, which is how the
    // missing-point case is made.
    static PlayScene Build(engine::Runtime& rt, int spawnPoints = 5) {
        PlayScene s;
        s.player = &rt.CreateObject("Player");
        s.player->tag = "Player";
        s.camera = &rt.CreateObject("Thecamera");
        s.camera->AddComponent<engine::VehicleFollowCamera>();
        s.playerControls = &rt.CreateObject("PlayerControls");
        s.vehicleControls = &rt.CreateObject("VehicleControls");
        // The scene starts on foot: driving controls and both panels are hidden, so a test that
        // later finds one shown knows that a call or a frame showed it.
        s.vehicleControls->SetActive(false);
        s.gameOverPanel = &rt.CreateObject("GameOverPanel");
        s.gameOverPanel->SetActive(false);
        s.pausePanel = &rt.CreateObject("PausePanel");
        s.pausePanel->SetActive(false);
        s.moneyText = &rt.CreateObject("MoneyText").AddComponent<engine::Text>();
        // The template carries the "Police" tag so that its clones can be counted by tag. The
        // template itself must not turn up in that search: the spawn test expects a count of 0
        // before the first clone.
        GameObject& police = rt.CreateTemplateObject("Police");
        police.tag = "Police";

        GameObject& managerObject = rt.CreateObject("GameManager");
        managerObject.SetActive(false);  // fields first, then Awake and Start
        auto& m = managerObject.AddComponent<GameManager>();
        m.player = s.player;
        m.Thecamera = s.camera;
        m.playerControls = s.playerControls;
        m.vehicleControls = s.vehicleControls;
        m.gameOverPanel = s.gameOverPanel;
        m.pausePanel = s.pausePanel;
        m.moneyText = s.moneyText;
        m.policePrefab = police;
        // Points stand 10 units apart, so a clone's x tells which index it came from: x = 30 means
        // point 3.
        for (int i = 0; i < spawnPoints; ++i) {
            GameObject& point = rt.CreateObject("PoliceSpawn" + std::to_string(i));
            point.transform().SetPosition({10.0f * static_cast<float>(i), 0.0f, 0.0f});
            m.policeSpawn.emplace_back(point);
        }
        managerObject.SetActive(true);
        s.manager = &m;
        return s;
    }
};

// Makes a parked vehicle. It is not selected: a test must put it in the shared `vehicle` before
// entering or leaving can act on it.
GameObject& MakeVehicle(engine::Runtime& rt, const char* name, bool isCar, bool isTruck) {
    GameObject& vehicle = rt.CreateObject(name);
    vehicle.tag = "Vehicle";
    auto& controller = vehicle.AddComponent<engine::VehicleController>();
    // Starts disabled, so that finding it enabled later proves that entering did it.
    controller.SetEnabled(false);
    auto& marker = vehicle.AddComponent<VehicleScript>();
    marker.isCar = isCar;
    marker.isTruck = isTruck;
    GameObject& door = rt.CreateObject("DoorSpawn");
    // The door is parented before the vehicle moves, so it is carried along: local x -1.5 on a
    // vehicle at x 20 puts it at world (18.5, 0, 5), where the player should stand after leaving.
    door.transform().SetParent(&vehicle.transform());
    door.transform().SetLocalPosition({-1.5f, 0.0f, 0.0f});
    vehicle.transform().SetPosition({20.0f, 0.0f, 5.0f});
    return vehicle;
}

class GameManagerTest : public engine::testing::RuntimeFixture {
protected:
    GameManager::Statics& shared() { return runtime.statics<GameManager>(); }
    // Keeps the order of the tag search. The spawn test reads the newest clone with `back()`, so
    // it relies on later spawns coming later in that order.
    std::vector<float> PoliceXs() {
        std::vector<float> xs;
        for (GameObject* p : runtime.FindGameObjectsWithTag("Police"))
            xs.push_back(p->transform().position().x);
        return xs;
    }
};

TEST_F(GameManagerTest, StartSetsTheSharedStateAndShowsStoredMoney) {
    runtime.Get<engine::Settings>().SetInt("Money", 250);
    // Leftovers as from a finished game: over, in a vehicle, time stopped. Each is the opposite of
    // what a start must give, so a reset that is skipped shows up.
    shared().gameOver = true;
    shared().inVehicle = true;
    runtime.time.timeScale = 0.0f;
    PlayScene s = PlayScene::Build(runtime);
    StepFrames(2, 0.02f);
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f);
    EXPECT_FALSE(shared().gameOver);
    EXPECT_FALSE(shared().inVehicle);
    EXPECT_EQ(shared().currentTarget.get(), s.player);
    EXPECT_EQ(shared().money, 250);
    EXPECT_EQ(s.moneyText->text, "250");
}

TEST_F(GameManagerTest, MoneyAbsentShowsZeroAndLabelStandsStillWhilePaused) {
    PlayScene s = PlayScene::Build(runtime);
    StepFrames(2, 0.02f);
    EXPECT_EQ(s.moneyText->text, "0");
    s.manager->Pause();
    // The stored money changes while the game is paused. The label must keep "0" through five
    // frames and show 40 after the first frame that runs again.
    runtime.Get<engine::Settings>().SetInt("Money", 40);
    StepFrames(5, 0.02f);
    EXPECT_EQ(s.moneyText->text, "0") << "no physics step at time scale 0";
    s.manager->UnPause();
    StepFrames(1, 0.02f);
    EXPECT_EQ(s.moneyText->text, "40");
}

TEST_F(GameManagerTest, PoliceSpawnEveryFiveSecondsAtRotatingPointsUpToTheLimit) {
    PlayScene s = PlayScene::Build(runtime);
    // Spawn times 1, 6, ... 36 s at points 0, 1, 2, 3, 4, 0, 1, 2.
    const float expectedX[] = {0, 10, 20, 30, 40, 0, 10, 20};
    for (int n = 1; n <= 8; ++n) {
        // Call n comes at 1 + 5(n - 1) seconds, so the eighth is due at 36 s. The checks sit 0.05
        // s either side, more than two 0.02 s frames, so rounding in the summed time cannot move a
        // spawn across them.
        const float spawnTime = 1.0f + 5.0f * static_cast<float>(n - 1);
        while (runtime.time.time < spawnTime - 0.05) runtime.Step(0.02f);
        EXPECT_EQ(PoliceXs().size(), static_cast<size_t>(n - 1)) << "just before spawn " << n;
        while (runtime.time.time < spawnTime + 0.05) runtime.Step(0.02f);
        // Asserted rather than expected, because `back()` on the next line needs at least one
        // entry.
        ASSERT_EQ(PoliceXs().size(), static_cast<size_t>(n)) << "just after spawn " << n;
        EXPECT_FLOAT_EQ(PoliceXs().back(), expectedX[n - 1]);
    }
    EXPECT_EQ(runtime.FindGameObjectsWithTag("Police").front()->name, "Police(Clone)");
    // Time stands just past 36 s here, so five more seconds pass the call due at 41 s.
    StepSeconds(5.0f, 0.02f);  // the ninth call
    EXPECT_EQ(PoliceXs().size(), 8u);
    // Nine calls over five points: 9 mod 5 = 4. The limit stops the clone, not the rotation.
    EXPECT_EQ(s.manager->currentSpawn, 4) << "the index still advances";
}

TEST_F(GameManagerTest, NoPoliceWhileTimeStands) {
    PlayScene s = PlayScene::Build(runtime);
    StepFrames(1);
    // Paused after one frame, before the first call at 1 s. With time running, 20 s would have
    // held four calls, at 1, 6, 11 and 16 s.
    s.manager->Pause();
    StepSeconds(20.0f);
    EXPECT_TRUE(PoliceXs().empty());
}

TEST_F(GameManagerTest, MissingSpawnPointsAreSkippedWithOneWarning) {
    PlayScene s = PlayScene::Build(runtime, 2);
    StepSeconds(27.0f, 0.05f);  // six calls: indices 0, 1, 2, 3, 4, 0
    // Indices 0, 1 and the second 0 have a point and give a clone each; 2, 3 and 4 have none.
    EXPECT_EQ(PoliceXs().size(), 3u);
    EXPECT_EQ(LogCount("police spawn point 2 is missing"), 1u);
    // Six calls leave the index at 6 mod 5 = 1: it wraps at five even though only two points are
    // listed.
    EXPECT_EQ(s.manager->currentSpawn, 1);
}

TEST_F(GameManagerTest, EnterAndExitVehicleStepByStep) {
    // The race trigger is found by its registered name, as the game registers it.
    runtime.Get<engine::ComponentRegistry>().Register<RaceCarScript>();
    PlayScene s = PlayScene::Build(runtime);
    GameObject& car = MakeVehicle(runtime, "Car", true, false);
    StepFrames(1);
    // Entering takes its vehicle from this shared selection, not from an argument.
    shared().vehicle = car;

    s.manager->EnterVehicle();
    auto* controller = car.GetComponent<engine::VehicleController>();
    auto* follow = s.camera->GetComponent<engine::VehicleFollowCamera>();
    EXPECT_TRUE(shared().inVehicle);
    EXPECT_EQ(s.player->tag, "Untagged");
    EXPECT_TRUE(s.player->activeSelf());
    // The player is not deactivated but put 10 units below the origin, so an active player object
    // does not mean that he is on foot.
    EXPECT_TRUE(engine::ApproximatelyEqual(s.player->transform().position(), {0, -10, 0}));
    EXPECT_TRUE(controller->enabled());
    EXPECT_TRUE(controller->engineRunning());
    EXPECT_EQ(follow->target.get(), &car);
    EXPECT_FLOAT_EQ(follow->distance, 6.8f);
    EXPECT_FLOAT_EQ(follow->height, 2.5f);
    EXPECT_FLOAT_EQ(follow->heightOffset, 1.2f);
    EXPECT_FALSE(s.playerControls->activeSelf());
    EXPECT_TRUE(s.vehicleControls->activeSelf());
    // The "Player" tag moves from the person to the car, so a search by that tag finds whichever
    // one is being played. Leaving must hand it back and restore "Vehicle".
    EXPECT_EQ(car.tag, "Player");
    EXPECT_EQ(shared().currentTarget.get(), &car);
    EXPECT_NE(car.GetComponent<RaceCarScript>(), nullptr);

    s.manager->ExitVehicle();
    EXPECT_FALSE(shared().inVehicle);
    EXPECT_EQ(s.player->tag, "Player");
    EXPECT_EQ(follow->target.get(), s.player);
    EXPECT_FLOAT_EQ(follow->distance, 3.0f);
    EXPECT_FLOAT_EQ(follow->height, 2.0f);
    EXPECT_FLOAT_EQ(follow->heightOffset, 2.0f);
    // Compared with the door's current world position, so the check holds wherever the car stands.
    EXPECT_TRUE(engine::ApproximatelyEqual(s.player->transform().position(),
                                           car.transform().Find("DoorSpawn")->position()));
    EXPECT_TRUE(s.playerControls->activeSelf());
    EXPECT_FALSE(s.vehicleControls->activeSelf());
    EXPECT_FALSE(controller->engineRunning());
    EXPECT_TRUE(controller->enabled()) << "the controller stays enabled";
    EXPECT_EQ(car.tag, "Vehicle");
    EXPECT_EQ(shared().currentTarget.get(), s.player);
    EXPECT_EQ(shared().vehicle.get(), &car) << "the selection stays";
    // The race script's removal is checked only after another frame, while the other effects are
    // read straight after the call.
    StepFrames(1);
    EXPECT_EQ(car.GetComponent<RaceCarScript>(), nullptr);
}

TEST_F(GameManagerTest, CameraPresetsByVehicleKind) {
    struct Case {
        bool isCar, isTruck;
        float distance, height, heightOffset;
    };
    // Neither flag keeps the values of the last exit (3, 2, 2); both flags take the car's.
    const Case cases[] = {{true, false, 6.8f, 2.5f, 1.2f},
                          {false, true, 10.0f, 6.0f, 3.0f},
                          {false, false, 3.0f, 2.0f, 2.0f},
                          {true, true, 6.8f, 2.5f, 1.2f}};
    for (const Case& c : cases) {
        // A runtime of its own for each case, so no camera values or selection carry over from the
        // one before.
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        PlayScene s = PlayScene::Build(rt);
        GameObject& vehicle = MakeVehicle(rt, "Vehicle", c.isCar, c.isTruck);
        rt.Step(0.02f);
        rt.statics<GameManager>().vehicle = vehicle;
        // Leaving first puts the camera at 3, 2, 2. Without it the case with neither flag would
        // read whatever the camera started with, not the values of an exit.
        s.manager->ExitVehicle();
        s.manager->EnterVehicle();
        auto* follow = s.camera->GetComponent<engine::VehicleFollowCamera>();
        EXPECT_FLOAT_EQ(follow->distance, c.distance) << c.isCar << c.isTruck;
        EXPECT_FLOAT_EQ(follow->height, c.height) << c.isCar << c.isTruck;
        EXPECT_FLOAT_EQ(follow->heightOffset, c.heightOffset) << c.isCar << c.isTruck;
    }
}

TEST_F(GameManagerTest, ExitWithoutUsableVehicleDoesOnlyTheFirstThreeSteps) {
    PlayScene s = PlayScene::Build(runtime);
    StepFrames(1);
    // Hidden and untagged by hand, so that leaving has something to restore. The shared `vehicle`
    // stays empty, so there is no door to stand at and no controller to stop.
    s.player->SetActive(false);
    s.player->tag = "Untagged";
    shared().inVehicle = true;
    s.manager->ExitVehicle();
    EXPECT_FALSE(shared().inVehicle);
    EXPECT_TRUE(s.player->activeSelf());
    EXPECT_EQ(s.player->tag, "Player");
    auto* follow = s.camera->GetComponent<engine::VehicleFollowCamera>();
    EXPECT_EQ(follow->target.get(), s.player);
    EXPECT_TRUE(s.playerControls->activeSelf()) << "unchanged";
}

// A car's collector clears the selection as the car leaves it while the player stands at
// GET IN: the button goes with the selection, and a press that still comes leaves the
// player on foot where he is.
TEST_F(GameManagerTest, AStaleGetInDoesNothingAndTheButtonGoesWithTheSelection) {
    PlayScene s = PlayScene::Build(runtime);
    GameObject& button = Object("EnterVehicleButton");
    s.manager->enterVehicleButton = button;
    GameObject& car = MakeVehicle(runtime, "Car", true, false);
    auto& body = car.AddComponent<engine::BoxCollider>();
    auto& collector = Object("PickupZone").AddComponent<VehicleCollider>();
    shared().vehicle = car;
    StepFrames(1);
    EXPECT_TRUE(button.activeSelf()) << "shown while a vehicle is selected";

    // Called directly in place of a physics contact, so the result does not depend on where the
    // car and the zone are.
    collector.OnTriggerExit(body);
    ASSERT_FALSE(shared().vehicle);
    StepFrames(1);
    EXPECT_FALSE(button.activeSelf());

    // Remembered because a real entry would move him to (0, -10, 0).
    const engine::Vector3 standing = s.player->transform().position();
    s.manager->EnterVehicle();
    EXPECT_FALSE(shared().inVehicle);
    EXPECT_EQ(s.player->tag, "Player");
    EXPECT_TRUE(engine::ApproximatelyEqual(s.player->transform().position(), standing));
    EXPECT_TRUE(s.playerControls->activeSelf());
    EXPECT_FALSE(s.vehicleControls->activeSelf());
    EXPECT_EQ(shared().currentTarget.get(), s.player);
}

TEST_F(GameManagerTest, PauseAndUnPauseLeaveTheDrivingControlsAlone) {
    PlayScene s = PlayScene::Build(runtime);
    StepFrames(1);
    // Shown by hand while `inVehicle` is still false: pausing must not touch these controls, and
    // since he is on foot, resuming brings the on-foot ones back.
    s.vehicleControls->SetActive(true);
    s.manager->Pause();
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 0.0f);
    EXPECT_TRUE(s.pausePanel->activeSelf());
    EXPECT_FALSE(s.playerControls->activeSelf());
    EXPECT_TRUE(s.vehicleControls->activeSelf());
    s.manager->UnPause();
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f);
    EXPECT_FALSE(s.pausePanel->activeSelf());
    EXPECT_TRUE(s.playerControls->activeSelf());
    EXPECT_TRUE(s.vehicleControls->activeSelf());
}

// Paused at the wheel, the game comes back with the driving controls only: the on-foot ones
// (FIRE, AIM, CROUCH) would stand over the pedals for a player who is not on foot.
TEST_F(GameManagerTest, UnPauseAtTheWheelLeavesTheOnFootControlsHidden) {
    PlayScene s = PlayScene::Build(runtime);
    GameObject& car = MakeVehicle(runtime, "Car", true, false);
    StepFrames(1);
    shared().vehicle = car;
    s.manager->EnterVehicle();
    // Entering must already have hidden them, or the check after resuming would say nothing about
    // pausing.
    ASSERT_FALSE(s.playerControls->activeSelf());
    s.manager->Pause();
    s.manager->UnPause();
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f);
    EXPECT_FALSE(s.pausePanel->activeSelf());
    EXPECT_FALSE(s.playerControls->activeSelf());
    EXPECT_TRUE(s.vehicleControls->activeSelf());
}

TEST_F(GameManagerTest, GameOverShowsThePanelOnceAndStopsTime) {
    PlayScene s = PlayScene::Build(runtime);
    StepFrames(1);
    shared().gameOver = true;
    // The flag stays set for three frames, yet the advert may be logged once only.
    StepFrames(3);
    EXPECT_TRUE(s.gameOverPanel->activeSelf());
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 0.0f);
    EXPECT_EQ(LogCount("Advert"), 1u);
}

class GameManagerScenesTest : public GameManagerTest {
protected:
    void SetUp() override {
        // The order gives the build indices: Title is 0 and City is 1.
        runtime.scenes.SetBuildList({"Title", "City"});
        runtime.scenes.SetSource([](engine::Runtime&, const std::string& name,
                                    std::string&) -> std::optional<engine::SceneBuilder> {
            if (name == "Title")
                return engine::SceneBuilder(
                    [](engine::Runtime& rt) { rt.CreateObject("Menu").AddComponent<TitleExit>(); });
            // Any name but "Title" builds the play scene. The returned `PlayScene` is dropped, so
            // tests reach the manager with `FindObjectOfType`.
            return engine::SceneBuilder([](engine::Runtime& rt) { PlayScene::Build(rt); });
        });
    }
};

TEST_F(GameManagerScenesTest, RetryReloadsAndRequestsAnInterstitialOnEveryLaterStart) {
    ASSERT_TRUE(runtime.scenes.LoadNow("City"));
    StepFrames(1);
    EXPECT_FALSE(runtime.statics<AdmobAds>().ShowFSAd) << "no interstitial before any retry";
    runtime.FindObjectOfType<GameManager>()->Retry();
    StepFrames(2);
    EXPECT_EQ(runtime.scenes.GetActiveScene().name, "City");
    // Set through the retry and still true in the reloaded scene, because the statics outlive the
    // manager that was replaced.
    EXPECT_TRUE(shared().CanShowAd);
    EXPECT_TRUE(runtime.statics<AdmobAds>().ShowFSAd);

    runtime.statics<AdmobAds>().ShowFSAd = false;  // the scheduler acted on it
    // A plain load, not a retry: the flag left by the earlier retry is enough to ask again.
    runtime.scenes.LoadScene("City");
    StepFrames(2);
    EXPECT_TRUE(runtime.statics<AdmobAds>().ShowFSAd) << "every later play-scene start asks again";
}

TEST_F(GameManagerScenesTest, QuitLoadsTheTitleAndTheBackKeyLoadsSceneZero) {
    ASSERT_TRUE(runtime.scenes.LoadNow("City"));
    StepFrames(1);
    runtime.FindObjectOfType<GameManager>()->Quit();
    EXPECT_TRUE(Logged("Advert"));
    // The scene change is read after a frame has run, not straight after the call.
    StepFrames(1);
    EXPECT_EQ(runtime.scenes.GetActiveScene().name, "Title");

    ASSERT_TRUE(runtime.scenes.LoadNow("City"));
    runtime.Get<engine::Input>().UseScript().HoldKey(engine::Key::Escape, 0.0, 1.0);
    StepFrames(1);
    EXPECT_EQ(runtime.scenes.GetActiveScene().buildIndex, 0);
}

TEST_F(GameManagerScenesTest, TheBackKeyHeldFromTheCityStopsAtTheTitleAndAFreshPressLeavesTheGame) {
    engine::Application& application = runtime.Get<engine::Application>();
    ASSERT_TRUE(runtime.scenes.LoadNow("City"));
    StepFrames(1);
    engine::ScriptedInput& keys = runtime.Get<engine::Input>().UseScript();
    // Held for 0.5 s, longer than it takes to reach the title, so the title wakes with the key
    // already down.
    keys.HoldKey(engine::Key::Escape, 0.0, 0.5);
    StepFrames(3);
    EXPECT_EQ(runtime.scenes.GetActiveScene().name, "Title");
    // Outlasts the hold, so both the rest of the press and its release happen on the title.
    StepSeconds(1.0f);
    EXPECT_FALSE(application.quitRequested())
        << "the press that went back to the title does not also quit";

    // Timed from the script's own clock: down 0.1 s from now and up 0.1 s later, all within the
    // 0.3 s stepped next.
    keys.HoldKey(engine::Key::Escape, keys.clock() + 0.1, 0.1);
    StepSeconds(0.3f);
    EXPECT_TRUE(application.quitRequested());
    EXPECT_EQ(LogCount("Quit"), 1u);
}

TEST_F(GameManagerScenesTest, TheTitlesQuitButtonLeavesTheGame) {
    ASSERT_TRUE(runtime.scenes.LoadNow("Title"));
    StepFrames(1);
    // Calls the exit directly; the quit request must be there at once, with no frame in between.
    runtime.FindObjectOfType<TitleExit>()->Leave();
    EXPECT_TRUE(runtime.Get<engine::Application>().quitRequested());
}

}  // namespace
}  // namespace game
