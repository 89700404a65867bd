// The shipped content as the game reads it: every scene and template file loads, every
// reference the game needs is set, and every name and tag the game looks up exists where
// it must.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/assets/field_values.h"
#include "engine/audio/audio_source.h"
#include "engine/core/runtime.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/collider.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/button.h"
#include "engine/vehicles/vehicle_controller.h"
#include "game/register.h"
#include "game/state/money_script.h"
#include "game/state/vehicle_script.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;

const fs::path kContent = "content";

std::vector<std::string> FileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ContentCheckTest : public engine::testing::RuntimeFixture {
protected:
    void SetUp() override {
        game::RegisterGameComponents(runtime.Get<engine::ComponentRegistry>());
        std::string error;
        ASSERT_TRUE(runtime.Get<engine::Assets>().Install(error)) << error;
    }

    void Load(const std::string& scene) {
        const bool loaded = runtime.scenes.LoadNow(scene);
        std::string why;
        for (const engine::LogLine& line : runtime.log.Lines()) {
            if (line.level == engine::LogLevel::Error) why += line.text + "\n";
        }
        ASSERT_TRUE(loaded) << why;
    }

    // Objects of the scene (not templates, not destroyed), active or not.
    std::vector<GameObject*> Objects() const {
        std::vector<GameObject*> found;
        for (const auto& object : runtime.objects()) {
            if (!object->isTemplate() && !object->destroyRequested()) found.push_back(object.get());
        }
        return found;
    }
    std::vector<GameObject*> Named(const std::string& name) const {
        std::vector<GameObject*> found;
        for (GameObject* object : Objects()) {
            if (object->name == name) found.push_back(object);
        }
        return found;
    }
    std::vector<GameObject*> Tagged(const std::string& tag) const {
        std::vector<GameObject*> found;
        for (GameObject* object : Objects()) {
            if (object->tag == tag) found.push_back(object);
        }
        return found;
    }
    static GameObject* Child(const GameObject& parent, const std::string& name) {
        for (engine::Transform* child : parent.transform().children()) {
            if (child->gameObject().name == name) return &child->gameObject();
        }
        return nullptr;
    }
    static bool HasTriggerChild(const GameObject& parent) {
        for (engine::Transform* child : parent.transform().children()) {
            for (auto* collider : child->gameObject().GetComponents<engine::Collider>()) {
                if (collider->isTrigger) return true;
            }
        }
        return false;
    }
    // The fields of the first `type` component in the scene that the game needs set.
    void ExpectFieldsSet(const std::string& type, const std::vector<std::string>& fields) {
        SCOPED_TRACE(type);
        const engine::Component* component = nullptr;
        for (GameObject* object : Objects()) {
            for (const auto& c : object->components()) {
                if (c->type().name == type) component = c.get();
            }
            if (component) break;
        }
        ASSERT_NE(component, nullptr) << "no " << type << " in the scene";
        for (const std::string& field : fields) {
            std::string error;
            auto value = engine::GetFieldJson(*component, field, error);
            ASSERT_TRUE(value) << error;
            EXPECT_FALSE(value->is_null()) << type << "." << field << " is not set";
            if (value->is_array()) {
                EXPECT_FALSE(value->empty()) << type << "." << field << " is empty";
            }
        }
    }
};

TEST_F(ContentCheckTest, EverySceneAndTemplateFileLoads) {
    auto& assets = runtime.Get<engine::Assets>();
    const auto scenes = FileNames(kContent / "scenes");
    for (const char* needed : {"Title", "City"}) {
        EXPECT_NE(std::find(scenes.begin(), scenes.end(), needed), scenes.end()) << needed << ".json is missing";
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
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(list[0], "Title");
    EXPECT_EQ(list[1], "City");
    EXPECT_EQ(list[2], "Mission1New");
    EXPECT_EQ(list[3], "Mission2New");
}

TEST_F(ContentCheckTest, ALevelSceneNotWrittenYetLeavesTheTitleWithOneError) {
    if (fs::exists(kContent / "scenes" / "Mission1New.json")) GTEST_SKIP() << "the level scene exists";
    Load("Title");
    StepFrames(2);
    ASSERT_NE(runtime.Find("Level1Button"), nullptr);
    runtime.Find("Level1Button")->GetComponent<engine::Button>()->Run(engine::Button::Event::Click);
    StepFrames(2);
    EXPECT_EQ(runtime.scenes.GetActiveScene().name, "Title");
    EXPECT_EQ(LogCount("Mission1New"), 1u);
    EXPECT_NE(runtime.Find("PlayButton"), nullptr);
}

TEST_F(ContentCheckTest, CityHoldsEveryNameAndTagTheGameLooksUp) {
    Load("City");
    // The player: found by name by the police, by tag by the cameras.
    ASSERT_EQ(Named("Player").size(), 1u);
    EXPECT_EQ(Named("Player")[0]->tag, "Player");
    EXPECT_EQ(Tagged("Player").size(), 1u);
    EXPECT_EQ(Named("MissionManager").size(), 1u);
    EXPECT_EQ(Tagged("MainCamera").size(), 1u);
    EXPECT_EQ(Tagged("LastPlayerSighting").size(), 1u);
    ASSERT_EQ(Named("LastPlayerSighting").size(), 1u);
    GameObject* music = Child(*Named("LastPlayerSighting")[0], "secondaryMusic");
    ASSERT_NE(music, nullptr);
    EXPECT_NE(music->GetComponent<engine::AudioSource>(), nullptr);
    EXPECT_NE(Named("LastPlayerSighting")[0]->GetComponent<engine::AudioSource>(), nullptr);

    ASSERT_EQ(Named("PoliceWayPoints1").size(), 1u);
    EXPECT_GE(Named("PoliceWayPoints1")[0]->transform().childCount(), 4u);

    // Drivable vehicles: at least four cars and two trucks, each complete.
    int cars = 0, trucks = 0;
    for (GameObject* vehicle : Tagged("Vehicle")) {
        SCOPED_TRACE(vehicle->name);
        const auto* marker = vehicle->GetComponent<game::VehicleScript>();
        ASSERT_NE(marker, nullptr);
        cars += marker->isCar;
        trucks += !marker->isCar && marker->isTruck;
        const auto* controller = vehicle->GetComponent<engine::VehicleController>();
        ASSERT_NE(controller, nullptr);
        EXPECT_FALSE(controller->enabled()) << "the controller waits for the first drive";
        EXPECT_NE(Child(*vehicle, "DoorSpawn"), nullptr);
        EXPECT_TRUE(HasTriggerChild(*vehicle)) << "no entry zone";
    }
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
    ExpectFieldsSet("GameManager", {"player", "Thecamera", "enterVehicleButton", "vehicleControls", "playerControls",
                                    "gameOverPanel", "pausePanel", "moneyText", "policePrefab", "policeSpawn"});
    std::string error;
    auto spawns = engine::GetFieldJson(*runtime.Find("GameManager")->components().front(), "policeSpawn", error);
    ASSERT_TRUE(spawns) << error;
    EXPECT_EQ(spawns->size(), 5u);
    ExpectFieldsSet("MissionManager", {"player", "mainCamera", "missionStartPanel", "playerControlsPanel",
                                       "VehicleControlsPanel", "missionFinishPanel", "gameOverPanel", "gamePanel",
                                       "missionPanel", "missionPoints", "lastPlayerSighting", "missionHeader",
                                       "missionText", "waypointSoundPrefab", "gameManager"});
    ExpectFieldsSet("ThirdPersonShooter", {"bulletSpawnPoint", "cartridgeSpawnPoint", "rifle", "enterVehicleBtn",
                                           "cameraPoint", "bulletLinePrefab", "muzzleFlashPrefab", "bulletHolePrefab",
                                           "cartridgePrefab", "bulletSoundPrefab", "missionManager", "gameOverPanel",
                                           "gamePanel", "playerControlsPanel", "vehicleControlsPanel",
                                           "gameManager"});
    ExpectFieldsSet("UserInput", {"bulletSpawnPoint", "cartridgeSpawnPoint", "bulletHolePrefab", "bulletSoundPrefab",
                                  "bulletLinePrefab", "muzzleFlashPrefab", "cartridgePrefab"});
    ExpectFieldsSet("HealthBar", {"healthTransform", "healthText", "visualHealth", "player"});
    ExpectFieldsSet("MiniMap", {"target"});
    ExpectFieldsSet("VehicleFollowCamera", {"target"});
}

TEST_F(ContentCheckTest, TitleHasItsMenu) {
    Load("Title");
    ExpectFieldsSet("Title", {"graphicsPanelAnim", "graphicLow", "graphicMed", "graphicHigh", "moneyText"});
    struct Binding {
        const char* button;
        const char* operation;
    };
    for (const Binding& b : {Binding{"PlayButton", "Play"}, Binding{"Level1Button", "Level1"},
                             Binding{"Level2Button", "Level2"}, Binding{"GraphicsButton", "GraphicsIn"},
                             Binding{"GraphicsBackButton", "GraphicsOut"}, Binding{"GraphicLowButton", "GraphicsLow"},
                             Binding{"GraphicMedButton", "GraphicsMed"}, Binding{"GraphicHighButton", "GraphicsHigh"}}) {
        SCOPED_TRACE(b.button);
        ASSERT_EQ(Named(b.button).size(), 1u);
        const auto* button = Named(b.button)[0]->GetComponent<engine::Button>();
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(button->onClickOperations.size(), 1u);
        EXPECT_EQ(button->onClickOperations[0], b.operation);
        EXPECT_EQ(button->onClickTargets[0]->name, "Title");
    }
    EXPECT_EQ(Tagged("MainCamera").size(), 1u);
    EXPECT_FALSE(Named("City").empty()) << "the city behind the menu";
}

// A city whose static geometry changed since its navmesh was baked loads slowly (the mesh is
// rebuilt at every first load); run `backstreets bake City` and commit the file.
TEST_F(ContentCheckTest, CityNavmeshIsBakedForTheCityAsItIs) {
    auto& navigation = runtime.Get<engine::Navigation>();
    Load("City");
    EXPECT_EQ(navigation.origin(), engine::NavMeshOrigin::Baked)
        << "content/navmesh/City.navmesh is missing or stale: run `backstreets bake City`";
}

}  // namespace
