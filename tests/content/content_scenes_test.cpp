// Every shipped scene and template loads, and the city and title hold what the game looks up.
#include "tests/content/content_check_fixture.h"

namespace {

using namespace content_check;

// Prepares every file found in the folders, not just the scenes in the build list, so a broken
// file fails here even if nothing opens it yet. The loops use EXPECT, so one bad file doesn't hide
// the errors of the next.
TEST_F(ContentCheckTest, EverySceneAndTemplateFileLoads) {
    auto& assets = runtime.Get<engine::Assets>();
    const auto scenes = FileNames(kContent / "scenes");
    // These two are asked for by name because the loop below runs over whatever was found: with an
    // empty list it would check nothing and pass.
    for (const char* needed : {"Title", "City"}) {
        EXPECT_NE(std::find(scenes.begin(), scenes.end(), needed), scenes.end())
            << needed << ".json is missing";
    }
    for (const std::string& scene : scenes) {
        std::string error;
        EXPECT_TRUE(assets.PrepareScene(scene, error)) << error;
    }
    for (const std::string& name : FileNames(kContent / "templates")) {
        std::string error;
        EXPECT_NE(assets.GetTemplate(name, error), nullptr) << error;
    }
    // The build order the menus rely on: the title first, the city at index 1.
    const auto& list = runtime.scenes.buildList();
    // An ASSERT, since the lines below index up to list[3] and would read past the end of a
    // shorter list. Scenes may be added after the first four without touching this test.
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(list[0], "Title");
    EXPECT_EQ(list[1], "City");
    // Positions 2 and 3 are also the buildIndex values the level button test expects, so a scene
    // inserted ahead of them breaks both tests.
    EXPECT_EQ(list[2], "Mission1New");
    EXPECT_EQ(list[3], "Mission2New");
}

// Shot effects fall about with colliders of their own; on "Ignore Raycast" they never stop the
// next shot's aim ray or a sight ray.
TEST_F(ContentCheckTest, ShotEffectsAreLeftOutOfRays) {
    auto& assets = runtime.Get<engine::Assets>();
    for (const char* name : {"MuzzleFlash", "Cartridge", "BulletLine"}) {
        std::string error;
        // The template itself is inspected, without making an instance. Only the layer of the
        // object returned here is compared; its children are not walked.
        const GameObject* effect = assets.GetTemplate(name, error);
        ASSERT_NE(effect, nullptr) << error;
        EXPECT_EQ(effect->layer, engine::kIgnoreRaycastLayer)
            << name << " should be on the Ignore Raycast layer";
    }
}

TEST_F(ContentCheckTest, TheTitlesLevelButtonsOpenTheLevelScenes) {
    for (const char* level : {"Level1", "Level2"}) {
        SCOPED_TRACE(level);
        // Loaded again on each pass, because the click of the pass before has left the title for a
        // level.
        Load("Title");
        StepFrames(2);
        GameObject* button = runtime.Find(std::string(level) + "Button");
        ASSERT_NE(button, nullptr);
        // Runs the click event directly on the component, so the test depends on the button's
        // binding and not on pointer positions or layout.
        button->GetComponent<engine::Button>()->Run(engine::Button::Event::Click);
        // The active scene is read only after two more frames, so the scene change need not finish
        // inside the click itself.
        StepFrames(2);
        // Level1 must give Mission1New at index 2, Level2 Mission2New at index 3. The std::string
        // makes == compare the text; two plain char pointers would compare addresses.
        EXPECT_EQ(runtime.scenes.GetActiveScene().name,
                  std::string(level) == "Level1" ? "Mission1New" : "Mission2New");
        EXPECT_EQ(runtime.scenes.GetActiveScene().buildIndex,
                  std::string(level) == "Level1" ? 2 : 3);
    }
}

TEST_F(ContentCheckTest, CityHoldsEveryNameAndTagTheGameLooksUp) {
    Load("City");
    // The player: found by name by the police, by tag by the cameras.
    ASSERT_EQ(Named("Player").size(), 1u);
    EXPECT_EQ(Named("Player")[0]->tag, "Player");
    // With one object of this name, carrying the tag, and one object with the tag, the lookup by
    // name and the lookup by tag must end at the same object.
    EXPECT_EQ(Tagged("Player").size(), 1u);
    EXPECT_EQ(Named("MissionManager").size(), 1u);
    EXPECT_EQ(Tagged("MainCamera").size(), 1u);
    EXPECT_EQ(Tagged("LastPlayerSighting").size(), 1u);
    ASSERT_EQ(Named("LastPlayerSighting").size(), 1u);
    // Two audio sources are needed: one on LastPlayerSighting itself and a second on this child.
    GameObject* music = Child(*Named("LastPlayerSighting")[0], "secondaryMusic");
    ASSERT_NE(music, nullptr);
    EXPECT_NE(music->GetComponent<engine::AudioSource>(), nullptr);
    EXPECT_NE(Named("LastPlayerSighting")[0]->GetComponent<engine::AudioSource>(), nullptr);

    ASSERT_EQ(Named("PoliceWayPoints1").size(), 1u);
    EXPECT_GE(Named("PoliceWayPoints1")[0]->transform().childCount(), 4u);

    // Drivable vehicles: at least four cars and two trucks, each complete.
    int cars = 0, trucks = 0;
    // An ASSERT in this loop ends the whole test, so a vehicle without its marker or controller
    // also keeps the checks further down from running.
    for (GameObject* vehicle : Tagged("Vehicle")) {
        SCOPED_TRACE(vehicle->name);
        const auto* marker = vehicle->GetComponent<game::VehicleScript>();
        ASSERT_NE(marker, nullptr);
        cars += marker->isCar;
        // A marker with both flags set counts as a car only: isCar and isTruck both true adds 1 to
        // cars and 0 to trucks. One with neither flag adds to neither total.
        trucks += !marker->isCar && marker->isTruck;
        const auto* controller = vehicle->GetComponent<engine::VehicleController>();
        ASSERT_NE(controller, nullptr);
        EXPECT_FALSE(controller->enabled()) << "the controller waits for the first drive";
        // Compares the whole mask, so excluding a further layer fails just as leaving out the
        // water does.
        EXPECT_EQ(controller->wheelExcludeLayers, engine::LayerBit(game::kWaterLayer))
            << "the wheels ride on everything but the water, where the car sinks";
        EXPECT_NE(Child(*vehicle, "DoorSpawn"), nullptr);
        EXPECT_TRUE(HasTriggerChild(*vehicle)) << "no entry zone";
    }
    // Also catches a city with no tagged vehicles, where the loop above would have nothing to
    // check.
    EXPECT_GE(cars, 4);
    EXPECT_GE(trucks, 2);

    // Mission markers, one per mission id, under the markers' parent.
    const std::set<std::string> ids = {"Mission1", "Mission2", "Race1", "Race2", "Race3", "Race4"};
    std::set<std::string> markers;
    for (GameObject* marker : Tagged("Mission")) {
        markers.insert(marker->name);
        ASSERT_NE(marker->transform().parent(), nullptr);
        EXPECT_EQ(marker->transform().parent()->gameObject().name, "MissionPoints");
    }
    // Set equality works both ways: a missing id fails, and so does a tagged marker whose name is
    // not in the list.
    EXPECT_EQ(markers, ids);

    // Money pickups go by the instance name the collectors look for.
    const auto pickups = Named("Money(Clone)");
    EXPECT_GE(pickups.size(), 5u);
    for (GameObject* pickup : pickups) {
        EXPECT_NE(pickup->GetComponent<game::MoneyScript>(), nullptr);
    }
    EXPECT_EQ(Named("Money").size(), 0u) << "a pickup not named Money(Clone) is never collected";

    EXPECT_EQ(Named("TouchScript").size(), 1u);
    EXPECT_FALSE(Named("Water").empty());
}

TEST_F(ContentCheckTest, CityReferencesTheGameNeedsAreSet) {
    Load("City");
    // The fields are named by strings, so renaming one in the component still compiles and shows
    // up only when this test runs. The same goes for every list below.
    ExpectFieldsSet("GameManager", {"player", "Thecamera", "enterVehicleButton", "vehicleControls",
                                    "playerControls", "gameOverPanel", "pausePanel", "moneyText",
                                    "policePrefab", "policeSpawn"});
    std::string error;
    // Reads from the first component on the object, so the one that holds policeSpawn has to stay
    // first in the component order.
    auto spawns = engine::GetFieldJson(*runtime.Find("GameManager")->components().front(),
                                       "policeSpawn", error);
    ASSERT_TRUE(spawns) << error;
    // Exactly five, so adding or removing a spawn point in the scene means changing this number
    // too.
    EXPECT_EQ(spawns->size(), 5u);
    // Spelling counts, down to the capital: this component has VehicleControlsPanel, while
    // ThirdPersonShooter below has vehicleControlsPanel.
    ExpectFieldsSet("MissionManager",
                    {"player", "mainCamera", "missionStartPanel", "playerControlsPanel",
                     "VehicleControlsPanel", "missionFinishPanel", "gameOverPanel", "gamePanel",
                     "missionPanel", "missionPoints", "lastPlayerSighting", "missionHeader",
                     "missionText", "waypointSoundPrefab", "gameManager"});
    ExpectFieldsSet("ThirdPersonShooter",
                    {"bulletSpawnPoint", "cartridgeSpawnPoint", "rifle", "enterVehicleBtn",
                     "cameraPoint", "bulletLinePrefab", "muzzleFlashPrefab", "bulletHolePrefab",
                     "cartridgePrefab", "bulletSoundPrefab", "missionManager", "gameOverPanel",
                     "gamePanel", "playerControlsPanel", "vehicleControlsPanel", "gameManager"});
    ExpectFieldsSet("UserInput", {"bulletSpawnPoint", "cartridgeSpawnPoint", "bulletHolePrefab",
                                  "bulletSoundPrefab", "bulletLinePrefab", "muzzleFlashPrefab",
                                  "cartridgePrefab"});
    ExpectFieldsSet("HealthBar", {"healthTransform", "healthText", "visualHealth", "player"});
    ExpectFieldsSet("MiniMap", {"target"});
    ExpectFieldsSet("VehicleFollowCamera", {"target"});
}

TEST_F(ContentCheckTest, CityStoryMissionsAreComplete) {
    Load("City");
    ExpectFieldsSet("MissionManager", {"mission1", "mission2"});
    ExpectFieldsSet("Mission1", {"distanceSlider",
                                 "slider",
                                 "yellowVan",
                                 "gameOverPanel",
                                 "gamePanel",
                                 "missionFinishPanel",
                                 "waypoint1",
                                 "waypoint2",
                                 "waypoint3",
                                 "missionPanel",
                                 "playerControlsPanel",
                                 "VehicleControlsPanel",
                                 "missionHeader",
                                 "missionText",
                                 "time",
                                 "bestTime",
                                 "endTime",
                                 "endBestTime",
                                 "missionCompleteHeader",
                                 "missionCompleteText",
                                 "gameOverText1",
                                 "soldier1",
                                 "soldier2",
                                 "soldier3",
                                 "soldier4"});
    ExpectFieldsSet("Mission2", {"lastPlayerSighting", "gamePanel", "gameOverPanel", "missionPanel",
                                 "playerControlsPanel", "VehicleControlsPanel", "missionHeader",
                                 "missionText", "time", "bestTime", "endTime", "endBestTime",
                                 "missionCompleteHeader", "missionCompleteText"});
    // The zones: 1, 2, 3 and 10; zone 1 armed from the start, zones 2 and 3 by the stages.
    std::set<int> zones;
    // Goes through all objects instead of looking up names, and has to reach inactive ones: zones
    // 2 and 3 start switched off, and the set compared at the end would lack them otherwise.
    for (GameObject* object : Objects()) {
        const auto* zone = object->GetComponent<game::Mission1Waypoints>();
        if (!zone) continue;
        zones.insert(zone->wayPoint);
        // Tests the object's own switch, not its parents'. Zones 1 and 10 must be on and zones 2
        // and 3 off; a zone that is on too early fails as well as one that is off.
        EXPECT_EQ(object->activeSelf(), zone->wayPoint == 1 || zone->wayPoint == 10)
            << object->name;
        // Only zone 10 is required to have the van reference; the others may leave it empty.
        if (zone->wayPoint == 10) {
            EXPECT_TRUE(zone->yellowVan) << "zone 10 takes the van off the street";
        }
    }
    // Fails on a missing zone and on an unexpected number, such as a zone 4.
    EXPECT_EQ(zones, (std::set<int>{1, 2, 3, 10}));
    // The van: its one collider tagged for the zones, and its end point.
    ASSERT_EQ(Named("YellowVan").size(), 1u);
    // Counted apart from the name, since the tag may sit on a different object from the one named
    // YellowVan.
    EXPECT_EQ(Tagged("YellowVan").size(), 1u);
    EXPECT_EQ(Named("VanEnd").size(), 1u);
}

TEST_F(ContentCheckTest, TitleHasItsMenu) {
    Load("Title");
    ExpectFieldsSet("Title",
                    {"graphicsPanelAnim", "graphicLow", "graphicMed", "graphicHigh", "moneyText"});
    // Pairs a button's object name with the one operation its click must run.
    struct Binding {
        const char* button;
        const char* operation;
    };
    for (const Binding& b :
         {Binding{"PlayButton", "Play"}, Binding{"Level1Button", "Level1"},
          Binding{"Level2Button", "Level2"}, Binding{"GraphicsButton", "GraphicsIn"},
          Binding{"GraphicsBackButton", "GraphicsOut"}, Binding{"GraphicLowButton", "GraphicsLow"},
          Binding{"GraphicMedButton", "GraphicsMed"},
          Binding{"GraphicHighButton", "GraphicsHigh"}}) {
        SCOPED_TRACE(b.button);
        ASSERT_EQ(Named(b.button).size(), 1u);
        const auto* button = Named(b.button)[0]->GetComponent<engine::Button>();
        ASSERT_NE(button, nullptr);
        // Exactly one: a second operation on the same click fails even if the first is right. It
        // also guards the [0] below.
        ASSERT_EQ(button->onClickOperations.size(), 1u);
        EXPECT_EQ(button->onClickOperations[0], b.operation);
        // Targets and operations are matched by index, so this is the receiver of the operation
        // just checked: Level1Button must call Level1 on the object named Title.
        EXPECT_EQ(button->onClickTargets[0]->name, "Title");
    }
    EXPECT_EQ(Tagged("MainCamera").size(), 1u);
    EXPECT_FALSE(Named("City").empty()) << "the city behind the menu";
}

// A scene whose static geometry changed since its navmesh was baked loads slowly (the mesh is
// rebuilt at every first load); run `backstreets bake <Scene>` and commit the file.
TEST_F(ContentCheckTest, NavmeshesAreBakedForTheScenesAsTheyAre) {
    auto& navigation = runtime.Get<engine::Navigation>();
    for (const char* scene : {"City", "Mission1New", "Mission2New"}) {
        SCOPED_TRACE(scene);
        Load(scene);
        // The origin belongs to the scene loaded last, so it has to be read before the next pass
        // loads another. A mesh rebuilt at load reports a different origin, even though navigation
        // would still work.
        EXPECT_EQ(navigation.origin(), engine::NavMeshOrigin::Baked)
            << "content/navmesh/" << scene << ".navmesh is missing or stale: run `backstreets bake "
            << scene << "`";
    }
}

}  // namespace
