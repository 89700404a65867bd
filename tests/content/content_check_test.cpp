// The shipped content as the game reads it: every scene and template file loads, every
// reference the game needs is set, and every name and tag the game looks up exists where
// it must.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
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
#include "engine/physics/box_collider.h"
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics.h"
#include "engine/physics/raycast_hit.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/camera.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/button.h"
#include "engine/vehicles/route_follower.h"
#include "engine/vehicles/vehicle_controller.h"
#include "engine/vehicles/waypoint_circuit.h"
#include "game/characters/public_character.h"
#include "game/missions/mission1_waypoints.h"
#include "game/missions/race_car_script.h"
#include "game/player/auto_cam_vehicle.h"
#include "game/register.h"
#include "game/state/end_flag.h"
#include "game/state/game_manager.h"
#include "game/state/money_script.h"
#include "game/state/park_area.h"
#include "game/state/van_script.h"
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

// Tags whose rules read the root of a collider's object: the root must carry the tag itself.
const char* const kRootReadTags[] = {"Vehicle", "Player", "Police", "Enemy", "Public"};
// Components whose object the game finds as the root of a collider it meets.
const char* const kRootReadComponents[] = {"VehicleScript", "VehicleController",
                                           "MoneyScript",   "PublicCharacter",
                                           "DoneEnemyAI",   "DoneEnemySight"};
// Tags, component types and names of the points the game places things at or sends them to.
const char* const kPlacedPointTags[] = {"Mission",       "Race1Waypoint", "Race3Waypoint",
                                        "Race4Waypoint", "RaceWaypoint",  "EndFlag"};
const char* const kPlacedPointComponents[] = {"MoneyScript", "ParkArea", "EndFlag",
                                              "Mission1Waypoints"};
const char* const kPlacedPointNames[] = {"VanEnd", "Race1Finish", "Race2Finish", "Race3Finish",
                                         "Race4Finish"};

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Contains(const auto& list, const std::string& value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

std::string PathOf(const GameObject& object) {
    std::string path = object.name;
    for (const engine::Transform* up = object.transform().parent(); up; up = up->parent()) {
        path = up->gameObject().name + "/" + path;
    }
    return path;
}

bool HasComponentNamed(const GameObject& object, const char* const* begin, const char* const* end) {
    for (const auto& component : object.components()) {
        if (std::find(begin, end, component->type().name) != end) return true;
    }
    return false;
}

// A field that names places: spawn points, patrol and race way points, a list of "points" (a
// muzzle, where shot effects spawn, or a template is no place; nor is a single object holding
// points, such as the markers' parent).
bool NamesPlaces(const std::string& field, bool list) {
    const std::string name = Lower(field);
    for (const char* word : {"bullet", "cartridge", "prefab"}) {
        if (name.find(word) != std::string::npos) return false;
    }
    for (const char* word : {"spawn", "waypoint", "patrol"}) {
        if (name.find(word) != std::string::npos) return true;
    }
    return list && name.ends_with("points");
}

const GameObject* ObjectOfRef(const engine::FieldType& type, const void* value) {
    const engine::Object* target = static_cast<const engine::RefBase*>(value)->GetObject();
    if (type.kind == engine::FieldKind::ObjectRef) return dynamic_cast<const GameObject*>(target);
    const auto* component = dynamic_cast<const engine::Component*>(target);
    return component ? &component->gameObject() : nullptr;
}

// Objects that the fields naming places of every component refer to (a spawn point list, a
// patrol route), so that points added by any component are checked without a list here.
void CollectFieldPoints(engine::Component& component, std::set<const GameObject*>& points) {
    using engine::FieldKind;
    for (const engine::FieldInfo& field : component.type().fields) {
        const engine::FieldType& type = *field.type;
        if (!NamesPlaces(field.name, type.kind == FieldKind::Array)) continue;
        void* value = field.address(component);
        const bool isRef =
            type.kind == FieldKind::ObjectRef || type.kind == FieldKind::ComponentRef;
        if (isRef) {
            if (const GameObject* object = ObjectOfRef(type, value)) points.insert(object);
        } else if (type.kind == FieldKind::Array &&
                   (type.element->kind == FieldKind::ObjectRef ||
                    type.element->kind == FieldKind::ComponentRef)) {
            for (size_t i = 0; i < type.arraySize(value); ++i) {
                if (const GameObject* object = ObjectOfRef(*type.element, type.arrayAt(value, i))) {
                    points.insert(object);
                }
            }
        }
    }
}

TEST_F(ContentCheckTest, EverySceneAndTemplateFileLoads) {
    auto& assets = runtime.Get<engine::Assets>();
    const auto scenes = FileNames(kContent / "scenes");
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
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(list[0], "Title");
    EXPECT_EQ(list[1], "City");
    EXPECT_EQ(list[2], "Mission1New");
    EXPECT_EQ(list[3], "Mission2New");
}

// Shot effects fall about with colliders of their own; on "Ignore Raycast" they never stop the
// next shot's aim ray or a sight ray.
TEST_F(ContentCheckTest, ShotEffectsAreLeftOutOfRays) {
    auto& assets = runtime.Get<engine::Assets>();
    for (const char* name : {"MuzzleFlash", "Cartridge", "BulletLine"}) {
        std::string error;
        const GameObject* effect = assets.GetTemplate(name, error);
        ASSERT_NE(effect, nullptr) << error;
        EXPECT_EQ(effect->layer, engine::kIgnoreRaycastLayer)
            << name << " should be on the Ignore Raycast layer";
    }
}

TEST_F(ContentCheckTest, TheTitlesLevelButtonsOpenTheLevelScenes) {
    for (const char* level : {"Level1", "Level2"}) {
        SCOPED_TRACE(level);
        Load("Title");
        StepFrames(2);
        GameObject* button = runtime.Find(std::string(level) + "Button");
        ASSERT_NE(button, nullptr);
        button->GetComponent<engine::Button>()->Run(engine::Button::Event::Click);
        StepFrames(2);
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
    ExpectFieldsSet("GameManager", {"player", "Thecamera", "enterVehicleButton", "vehicleControls",
                                    "playerControls", "gameOverPanel", "pausePanel", "moneyText",
                                    "policePrefab", "policeSpawn"});
    std::string error;
    auto spawns = engine::GetFieldJson(*runtime.Find("GameManager")->components().front(),
                                       "policeSpawn", error);
    ASSERT_TRUE(spawns) << error;
    EXPECT_EQ(spawns->size(), 5u);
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
    for (GameObject* object : Objects()) {
        const auto* zone = object->GetComponent<game::Mission1Waypoints>();
        if (!zone) continue;
        zones.insert(zone->wayPoint);
        EXPECT_EQ(object->activeSelf(), zone->wayPoint == 1 || zone->wayPoint == 10)
            << object->name;
        if (zone->wayPoint == 10) {
            EXPECT_TRUE(zone->yellowVan) << "zone 10 takes the van off the street";
        }
    }
    EXPECT_EQ(zones, (std::set<int>{1, 2, 3, 10}));
    // The van: its one collider tagged for the zones, and its end point.
    ASSERT_EQ(Named("YellowVan").size(), 1u);
    EXPECT_EQ(Tagged("YellowVan").size(), 1u);
    EXPECT_EQ(Named("VanEnd").size(), 1u);
}

TEST_F(ContentCheckTest, TitleHasItsMenu) {
    Load("Title");
    ExpectFieldsSet("Title",
                    {"graphicsPanelAnim", "graphicLow", "graphicMed", "graphicHigh", "moneyText"});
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
        ASSERT_EQ(button->onClickOperations.size(), 1u);
        EXPECT_EQ(button->onClickOperations[0], b.operation);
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
        EXPECT_EQ(navigation.origin(), engine::NavMeshOrigin::Baked)
            << "content/navmesh/" << scene << ".navmesh is missing or stale: run `backstreets bake "
            << scene << "`";
    }
}

// The level scenes: the objects their managers read, top-level where the logic reads a root,
// the panels' ways out, and every placed point on a drivable surface, clear of solid colliders.
class LevelContentTest : public ContentCheckTest {
protected:
    // The first component of `type` on `object` (by registered name), or none.
    static const engine::Component* ComponentOf(const GameObject& object, const std::string& type) {
        for (const auto& c : object.components()) {
            if (c->type().name == type) return c.get();
        }
        return nullptr;
    }
    static bool TopLevel(const GameObject& object) {
        return object.transform().parent() == nullptr;
    }
    // Stands on the ground of a street or forecourt, and a car's height above it is free of
    // anything solid.
    void ExpectDrivable(const engine::Vector3& at, const std::string& what) {
        SCOPED_TRACE(what);
        auto& physics = runtime.Get<engine::Physics>();
        physics.SyncTransforms();
        // Vehicles standing there are no ground.
        const engine::RaycastHit* ground = nullptr;
        const auto hits = physics.RaycastAll(at + engine::Vector3(0, 5, 0), {0, -1, 0}, 8.0f);
        for (const engine::RaycastHit& hit : hits) {
            if (!hit.rigidbody) {
                ground = &hit;
                break;
            }
        }
        ASSERT_NE(ground, nullptr) << "nothing below";
        EXPECT_LT(std::fabs(ground->point.y), 0.3f)
            << "stands on '" << ground->gameObject->name << "'";
        for (engine::Collider* collider :
             physics.OverlapSphere(at + engine::Vector3(0, 1.2f, 0), 0.9f)) {
            if (collider->isTrigger || collider->attachedRigidbody()) continue;
            ADD_FAILURE() << "inside '" << collider->gameObject().name << "'";
        }
    }
    // The buttons of a panel that retry the level and return to the title.
    void ExpectWaysOut(const std::string& panelName) {
        SCOPED_TRACE(panelName);
        ASSERT_EQ(Named(panelName).size(), 1u);
        std::set<std::string> operations;
        std::vector<const engine::Transform*> open = {&Named(panelName)[0]->transform()};
        while (!open.empty()) {
            const engine::Transform* at = open.back();
            open.pop_back();
            if (const auto* button = at->gameObject().GetComponent<engine::Button>()) {
                EXPECT_EQ(button->CheckBindings(), "");
                for (size_t i = 0; i < button->onClickOperations.size(); ++i) {
                    if (button->onClickTargets[i] &&
                        button->onClickTargets[i]->GetComponent<game::GameManager>())
                        operations.insert(button->onClickOperations[i]);
                }
            }
            for (const engine::Transform* child : at->children()) open.push_back(child);
        }
        EXPECT_TRUE(operations.count("Retry")) << "no retry";
        EXPECT_TRUE(operations.count("Quit")) << "no way back to the title";
    }
    void ExpectCommonParts() {
        // One main camera in view at a time: a second view (the van level's on foot) waits
        // switched off.
        size_t mainCameras = 0;
        for (const GameObject* object : Tagged("MainCamera")) {
            const auto* camera = object->GetComponent<engine::Camera>();
            if (object->activeInHierarchy() && camera && camera->enabled()) ++mainCameras;
        }
        EXPECT_EQ(mainCameras, 1u);
        ASSERT_EQ(Named("CameraHotel").size(), 1u);
        EXPECT_NE(Named("CameraHotel")[0]->GetComponent<engine::Camera>(), nullptr);
        ASSERT_EQ(Named("GameManager").size(), 1u);
        ExpectWaysOut("GameOverPanel");
        ExpectWaysOut("MissionCompletePanel");
        EXPECT_EQ(Named("MissionManager").size(), 0u) << "a level has no mission offers";
        for (const char* panel : {"GamePanel", "GameOverPanel", "MissionCompletePanel"}) {
            ASSERT_EQ(Named(panel).size(), 1u) << panel;
            EXPECT_FALSE(Named(panel)[0]->activeSelf()) << panel << " is switched on by the level";
        }
    }
};

TEST_F(LevelContentTest, TheVanLevelHoldsItsVansRouteParkingAreasAndPanels) {
    Load("Mission1New");
    ExpectFieldsSet("Level1Manager",
                    {"mission1", "gameOverReason", "distanceSlider", "slider", "yellowVan",
                     "player", "gameOverPanel", "gamePanel", "missionCompletePanel", "cameraHotel",
                     "parkArrow", "parkArrow2"});
    ExpectCommonParts();

    // The player's van: driven through its controller, tagged "Vehicle" for the parking areas.
    ASSERT_EQ(Named("PlayerVan").size(), 1u);
    GameObject& playerVan = *Named("PlayerVan")[0];
    EXPECT_TRUE(TopLevel(playerVan));
    EXPECT_EQ(playerVan.tag, "Vehicle");
    ASSERT_NE(playerVan.GetComponent<engine::VehicleController>(), nullptr);
    EXPECT_TRUE(playerVan.GetComponent<engine::VehicleController>()->enabled());
    EXPECT_EQ(Tagged("Vehicle").size(), 1u) << "only the player's van may park";

    // The yellow van: its route, its end, and never counted as parked.
    ASSERT_EQ(Named("YellowVan").size(), 1u);
    GameObject& yellowVan = *Named("YellowVan")[0];
    EXPECT_TRUE(TopLevel(yellowVan));
    EXPECT_NE(yellowVan.GetComponent<game::VanScript>(), nullptr);
    const auto* route = yellowVan.GetComponent<engine::RouteFollower>();
    ASSERT_NE(route, nullptr);
    ASSERT_TRUE(route->circuit);
    EXPECT_GE(route->circuit->pointCount(), 4u);
    EXPECT_FALSE(route->enabled()) << "the van leaves when the player gets in";
    ASSERT_EQ(Named("VanEnd").size(), 1u);
    const auto* end = Named("VanEnd")[0]->GetComponent<engine::Collider>();
    ASSERT_NE(end, nullptr);
    EXPECT_FALSE(end->isTrigger) << "the van meets its end in a collision";
    // The route runs on past the end, so the van drives into it.
    const engine::Vector3 endAt = Named("VanEnd")[0]->transform().position();
    const engine::Vector3 last = route->circuit->Point(route->circuit->pointCount() - 1);
    const engine::Vector3 beforeLast = route->circuit->Point(route->circuit->pointCount() - 2);
    EXPECT_GT(engine::Distance(beforeLast, last), engine::Distance(beforeLast, endAt));
    for (size_t i = 0; i + 1 < route->circuit->pointCount(); ++i) {
        ExpectDrivable(route->circuit->Point(i), "route point " + std::to_string(i));
    }

    // Two parking areas, 1 and 2, each under its hidden arrow.
    std::set<int> areas;
    for (GameObject* object : Objects()) {
        const auto* area = object->GetComponent<game::ParkArea>();
        if (!area) continue;
        areas.insert(area->parkArea);
        ASSERT_NE(object->transform().parent(), nullptr);
        const GameObject& arrow = object->transform().parent()->gameObject();
        EXPECT_EQ(arrow.name, area->parkArea == 1 ? "ParkArrow" : "ParkArrow2");
        EXPECT_FALSE(arrow.activeSelf());
        ExpectDrivable(object->transform().position() - engine::Vector3(0, 1.5f, 0), arrow.name);
    }
    EXPECT_EQ(areas, (std::set<int>{1, 2}));
    ExpectDrivable(playerVan.transform().position(), "PlayerVan");
    ExpectDrivable(yellowVan.transform().position(), "YellowVan");

    // Getting in starts the level's first stage.
    ASSERT_EQ(Named("GetInButton").size(), 1u);
    const auto* getIn = Named("GetInButton")[0]->GetComponent<engine::Button>();
    EXPECT_EQ(getIn->CheckBindings(), "");
    EXPECT_NE(
        std::find(getIn->onClickOperations.begin(), getIn->onClickOperations.end(), "InVanTrigger"),
        getIn->onClickOperations.end());

    // At the yard: the van's driver, who steps out as it goes, and the van's door for the
    // player, with his controls and view on foot.
    ExpectFieldsSet("VanScript", {"driver"});
    ASSERT_EQ(Named("VanDriver").size(), 1u);
    GameObject& driver = *Named("VanDriver")[0];
    EXPECT_TRUE(TopLevel(driver)) << "the player's shot reads the street character's root";
    EXPECT_FALSE(driver.activeSelf()) << "he is in the van until it goes";
    ASSERT_NE(driver.GetComponent<game::PublicCharacter>(), nullptr);
    EXPECT_TRUE(driver.GetComponent<game::PublicCharacter>()->moneyPrefab);
    EXPECT_NE(yellowVan.transform().Find("DoorSpawn"), nullptr);
    ExpectFieldsSet("VanDoor", {"player", "playerControls", "footView", "vehicleControls",
                                "drivingView", "getInButton"});
    EXPECT_NE(playerVan.transform().Find("DoorSpawn"), nullptr);
    for (const char* button : {"ExitVehicleButton", "EnterVehicleButton"}) {
        ASSERT_EQ(Named(button).size(), 1u) << button;
        EXPECT_EQ(Named(button)[0]->GetComponent<engine::Button>()->CheckBindings(), "") << button;
    }

    ASSERT_EQ(Named("CameraRig").size(), 1u);
    const auto* rig = Named("CameraRig")[0]->GetComponent<game::AutoCamVehicle>();
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->target.get(), &playerVan);
}

TEST_F(LevelContentTest, TheRaceLevelHoldsItsCarWayPointsFinishAndPanels) {
    Load("Mission2New");
    ExpectFieldsSet("Level2Manager", {"mission1", "gameOverReason", "raceTime", "gameOverPanel",
                                      "gamePanel", "missionCompletePanel", "cameraHotel"});
    ExpectCommonParts();

    const auto points = Tagged("RaceWaypoint");
    EXPECT_GE(points.size(), 13u);
    const auto finish = Tagged("EndFlag");
    ASSERT_EQ(finish.size(), 1u);
    for (GameObject* point : points) {
        EXPECT_TRUE(TopLevel(*point)) << point->name;
        const auto* gate = point->GetComponent<engine::Collider>();
        ASSERT_NE(gate, nullptr) << point->name;
        EXPECT_TRUE(gate->isTrigger) << point->name;
        ExpectDrivable(point->transform().position(), point->name);
    }
    EXPECT_TRUE(TopLevel(*finish[0]));
    ExpectDrivable(finish[0]->transform().position(), "the finish");

    // The car the player sits in: its race trigger, its engine running from the start.
    const auto cars = Tagged("Player");
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_TRUE(TopLevel(*cars[0]));
    EXPECT_NE(cars[0]->GetComponent<game::RaceCarScript>(), nullptr);
    EXPECT_NE(cars[0]->GetComponent<game::EndFlag>(), nullptr) << "the finish flag's component";
    const auto* controller = cars[0]->GetComponent<engine::VehicleController>();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->engineRunning());
    ExpectDrivable(cars[0]->transform().position(), "the car");
    ASSERT_EQ(Named("CameraRig").size(), 1u);
    EXPECT_NE(ComponentOf(*Named("CameraRig")[0], "AutoCam"), nullptr);
}

// Every object whose root the rules read is the root: a folder above a vehicle or a pickup
// makes every rule that reads a collider's root see the folder instead.
TEST_F(ContentCheckTest, EveryObjectWhoseRootTheGameReadsIsTopLevel) {
    for (const std::string& scene : FileNames(kContent / "scenes")) {
        SCOPED_TRACE(scene);
        Load(scene);
        for (GameObject* object : Objects()) {
            const GameObject& root = object->transform().root().gameObject();
            if (Contains(kRootReadTags, object->tag)) {
                if (root.tag != object->tag) {
                    ADD_FAILURE() << scene << ": " << PathOf(*object) << " is tagged \""
                                  << object->tag << "\" but its root " << root.name
                                  << " is tagged \"" << root.tag << "\"";
                }
            }
            const bool rootRead = HasComponentNamed(*object, std::begin(kRootReadComponents),
                                                    std::end(kRootReadComponents)) ||
                                  object->name == "Money(Clone)";
            if (rootRead) {
                if (object->transform().parent()) {
                    ADD_FAILURE() << scene << ": " << PathOf(*object)
                                  << " must be a top-level object";
                }
            }
        }
    }
}

// Ground is built of boxes of some tens of metres: a short ray onto a box hundreds of metres
// wide (the walk's 0.2 m ground check) misses often enough that the player treads on the spot.
TEST_F(ContentCheckTest, NoStaticBoxIsWiderThanSixtyMetres) {
    constexpr float kWidest = 60.0f;  // [Units: m]
    for (const std::string& scene : FileNames(kContent / "scenes")) {
        SCOPED_TRACE(scene);
        Load(scene);
        for (GameObject* object : Objects()) {
            if (object->layer == engine::kWaterLayer) continue;  // touching it ends the game
            for (const auto* box : object->GetComponents<engine::BoxCollider>()) {
                if (box->isTrigger || box->attachedRigidbody()) continue;
                const engine::Vector3 size = box->size * object->transform().lossyScale();
                if (std::max(std::abs(size.x), std::abs(size.z)) > kWidest) {
                    ADD_FAILURE() << scene << ": " << PathOf(*object) << " is a static box of "
                                  << std::abs(size.x) << " x " << std::abs(size.z) << " m";
                }
            }
        }
    }
}

// The characters' sight spheres hear only what they look for: they leave out the bodies of
// characters and the static city, which every static solid is on (bar the water, a layer
// of its own). Otherwise a 20 m sphere touches every building and limb round it every step.
TEST_F(ContentCheckTest, SightSpheresLeaveOutCharactersAndTheStaticCity) {
    constexpr int kLeftOut =
        engine::LayerBit(engine::kCharactersLayer) | engine::LayerBit(engine::kSceneryLayer);
    auto& assets = runtime.Get<engine::Assets>();
    for (const std::string& name : FileNames(kContent / "templates")) {
        std::string error;
        const GameObject* root = assets.GetTemplate(name, error);
        ASSERT_NE(root, nullptr) << error;
        if (root->tag != "Police" && root->tag != "Public" && root->tag != "Enemy") continue;
        int spheres = 0;
        for (const auto* sphere : root->GetComponents<engine::SphereCollider>()) {
            if (!sphere->isTrigger) continue;
            ++spheres;
            EXPECT_EQ(sphere->excludeLayers & kLeftOut, kLeftOut) << name << "'s sight sphere";
        }
        EXPECT_EQ(spheres, 1) << name;
    }
    for (const std::string& scene : FileNames(kContent / "scenes")) {
        SCOPED_TRACE(scene);
        Load(scene);
        for (GameObject* object : Objects()) {
            if (object->layer == engine::kWaterLayer || object->layer == engine::kSceneryLayer)
                continue;
            // Whether it is static is read from the hierarchy: an inactive object's
            // colliders have no body attached yet.
            if (object->GetComponentInParent<engine::Rigidbody>()) continue;
            for (const auto* collider : object->GetComponents<engine::Collider>()) {
                if (collider->isTrigger) continue;
                ADD_FAILURE() << scene << ": " << PathOf(*object)
                              << " is a static solid off the Scenery layer";
                break;
            }
        }
    }
}

// A trigger nothing of which listens (a marker, a race gate, money, a car's entry zone) is
// looked for only by the player, his car or a mission's vehicle: it leaves the crowd, the
// static city and the traffic out, so people walking and cars driving through it cost
// nothing and set nothing off.
TEST_F(ContentCheckTest, TriggersNothingListensOnLeaveOutTheCrowd) {
    constexpr int kLeftOut = engine::LayerBit(engine::kCharactersLayer) |
                             engine::LayerBit(engine::kSceneryLayer) |
                             engine::LayerBit(engine::kTrafficLayer);
    auto listens = [](const GameObject& object) {
        for (const auto& component : object.components()) {
            const auto& type = component->type();
            if (type.onTriggerEnter || type.onTriggerStay || type.onTriggerExit) return true;
        }
        return false;
    };
    auto check = [&](const std::string& where, const GameObject& object) {
        if (listens(object)) return;
        const auto* body = object.GetComponentInParent<engine::Rigidbody>();
        if (body && listens(body->gameObject())) return;
        for (const auto* collider : object.GetComponents<engine::Collider>()) {
            if (collider->isTrigger && (collider->excludeLayers & kLeftOut) != kLeftOut)
                ADD_FAILURE() << where << ": " << PathOf(object) << " should leave out "
                              << "the Characters, Scenery and Traffic layers";
        }
    };
    auto& assets = runtime.Get<engine::Assets>();
    for (const char* name : {"Car", "CarBlue", "CarYellow", "Truck", "Money"}) {
        std::string error;
        const GameObject* root = assets.GetTemplate(name, error);
        ASSERT_NE(root, nullptr) << error;
        std::vector<const GameObject*> open{root};
        while (!open.empty()) {
            const GameObject* object = open.back();
            open.pop_back();
            check(name, *object);
            for (const engine::Transform* child : object->transform().children())
                open.push_back(&child->gameObject());
        }
    }
    Load("City");
    for (GameObject* object : Objects()) check("City", *object);
}

// Markers, pickups, spawn points, patrol and race way points and zones stand where a
// character can walk or a car can drive, and not inside anything solid.
TEST_F(ContentCheckTest, EveryPlacedPointStandsOnTheNavmeshOrARoadAndOutsideSolids) {
    auto& physics = runtime.Get<engine::Physics>();
    auto& navigation = runtime.Get<engine::Navigation>();
    for (const std::string& scene : FileNames(kContent / "scenes")) {
        SCOPED_TRACE(scene);
        Load(scene);
        physics.SyncTransforms();

        std::set<const GameObject*> points;
        for (GameObject* object : Objects()) {
            if (Contains(kPlacedPointTags, object->tag) ||
                Contains(kPlacedPointNames, object->name) ||
                HasComponentNamed(*object, std::begin(kPlacedPointComponents),
                                  std::end(kPlacedPointComponents))) {
                points.insert(object);
            }
            // Patrol routes are the children of their parent ("PoliceWayPoints1").
            if (Lower(object->name).find("waypoints") != std::string::npos) {
                for (engine::Transform* child : object->transform().children())
                    points.insert(&child->gameObject());
            }
            for (const auto& component : object->components())
                CollectFieldPoints(*component, points);
        }

        for (const GameObject* point : points) {
            const std::string where = scene + ": " + PathOf(*point);
            const engine::Vector3 p = point->transform().position();
            // Static solid colliders (walls, buildings; not bodies that move, such as a
            // character waiting on his first patrol point) around where it stands.
            for (engine::Collider* collider :
                 physics.OverlapSphere(p + engine::Vector3{0, 0.3f, 0}, 0.25f)) {
                if (collider->isTrigger || collider->attachedRigidbody()) continue;
                const engine::Transform* owner = &collider->gameObject().transform();
                bool own = false;
                for (const engine::Transform* up = owner; up && !own; up = up->parent()) {
                    own = &up->gameObject() == point;
                }
                if (own) continue;
                ADD_FAILURE() << where << " stands inside the solid "
                              << PathOf(collider->gameObject());
            }
            // The surface under it: the navmesh, or a road (flat, solid, not water) beside it.
            engine::RaycastHit below;
            if (!physics.Raycast(p + engine::Vector3{0, 0.5f, 0}, engine::vec3::down, below,
                                 3.0f)) {
                ADD_FAILURE() << where << " has nothing under it within 2.5 m";
                continue;
            }
            engine::Vector3 onMesh;
            const auto horizontal = [&](const engine::Vector3& q) {
                return std::hypot(q.x - below.point.x, q.z - below.point.z);
            };
            const bool walkable =
                navigation.SamplePosition(below.point, 0.75f, onMesh) && horizontal(onMesh) < 0.5f;
            const bool road = below.collider &&
                              below.collider->gameObject().layer != engine::kWaterLayer &&
                              below.normal.y > 0.9f && !below.collider->attachedRigidbody() &&
                              navigation.SamplePosition(below.point, 3.0f, onMesh);
            if (!walkable && !road) {
                ADD_FAILURE() << where << " stands off the navmesh, on "
                              << (below.collider ? PathOf(below.collider->gameObject()) : "?");
            }
        }
    }
}

}  // namespace

namespace {

// The police walk the patrol points in child order: each must stand on the navigation mesh,
// clear of solid colliders, and the loop must reach across the whole city.
TEST_F(ContentCheckTest, PolicePatrolPointsStandOnTheMeshAndCoverTheCity) {
    Load("City");
    auto& navigation = runtime.Get<engine::Navigation>();
    StepFrames(1);
    ASSERT_TRUE(navigation.hasNavMesh());
    auto& physics = runtime.Get<engine::Physics>();
    const auto parents = Named("PoliceWayPoints1");
    ASSERT_EQ(parents.size(), 1u);
    EXPECT_EQ(parents[0]->transform().parent(), nullptr)
        << "the police find it at the top of the scene";
    engine::Vector3 low(1e9f), high(-1e9f);
    for (engine::Transform* point : parents[0]->transform().children()) {
        SCOPED_TRACE(point->gameObject().name);
        const engine::Vector3 p = point->position();
        engine::Vector3 onMesh;
        ASSERT_TRUE(navigation.SamplePosition(p, 0.5f, onMesh));
        EXPECT_LT(glm::distance(glm::vec2(p.x, p.z), glm::vec2(onMesh.x, onMesh.z)), 0.1f);
        for (engine::Collider* c : physics.OverlapSphere(p + engine::Vector3(0, 0.9f, 0), 0.4f)) {
            EXPECT_TRUE(c->isTrigger) << "inside " << c->gameObject().name;
        }
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    EXPECT_GT(high.x - low.x, 300.0f);
    EXPECT_GT(high.z - low.z, 300.0f);
}

}  // namespace

namespace {

// Every number a file can give a component has a declared range, written beside the field in
// its Describe: t.Field("radius", &NavMeshAgent::radius, {0.05, 5}). A new numeric field
// without one is named here.
TEST_F(ContentCheckTest, EveryNumericFieldHasADeclaredRange) {
    std::vector<std::string> missing;
    for (const engine::ComponentType* type : runtime.Get<engine::ComponentRegistry>().types()) {
        for (const engine::FieldInfo& field : type->fields) {
            if (engine::IsNumericField(*field.type) && !field.range)
                missing.push_back(type->name + "." + field.name);
        }
    }
    std::string list;
    for (const std::string& name : missing) list += "\n  " + name;
    EXPECT_TRUE(missing.empty()) << missing.size() << " numeric fields have no range:" << list;
}

// A range that leaves out the field's own default would refuse a file that writes the default.
TEST_F(ContentCheckTest, EveryDeclaredRangeHoldsTheFieldsDefault) {
    std::string outside;
    for (const engine::ComponentType* type : runtime.Get<engine::ComponentRegistry>().types()) {
        if (!type->create) continue;
        const std::unique_ptr<engine::Component> fresh = type->create();
        for (const engine::FieldInfo& field : type->fields) {
            if (!field.range) continue;
            const nlohmann::json value =
                engine::ValueToJson(runtime, *field.type, field.address(*fresh));
            bool inside = true;
            const auto visit = [&](const auto& self, const nlohmann::json& v) -> void {
                if (v.is_array()) {
                    for (const nlohmann::json& item : v) self(self, item);
                } else if (v.is_number()) {
                    const double x = v.get<double>();
                    inside = inside && x >= field.range->min && x <= field.range->max;
                } else if (v.is_string() && field.type->kind != engine::FieldKind::Color) {
                    inside = false;  // a float that JSON cannot hold: "inf" or "nan"
                }
            };
            visit(visit, value);
            if (!inside) outside += "\n  " + type->name + "." + field.name + " = " + value.dump();
        }
    }
    EXPECT_TRUE(outside.empty()) << "defaults outside their declared range:" << outside;
}

}  // namespace
