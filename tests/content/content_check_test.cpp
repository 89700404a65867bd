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
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics.h"
#include "engine/physics/raycast_hit.h"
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

// Tags whose rules read the root of a collider's object: the root must carry the tag itself.
const char* const kRootReadTags[] = {"Vehicle", "Player", "Police", "Enemy", "Public"};
// Components whose object the game finds as the root of a collider it meets.
const char* const kRootReadComponents[] = {"VehicleScript", "VehicleController", "MoneyScript",
                                           "PublicCharacter", "DoneEnemyAI", "DoneEnemySight"};
// Tags, component types and names of the points the game places things at or sends them to.
const char* const kPlacedPointTags[] = {"Mission",      "Race1Waypoint", "Race3Waypoint", "Race4Waypoint",
                                        "RaceWaypoint", "EndFlag"};
const char* const kPlacedPointComponents[] = {"MoneyScript", "ParkArea", "EndFlag"};
const char* const kPlacedPointNames[] = {"VanEnd", "Race1Finish", "Race2Finish", "Race3Finish", "Race4Finish"};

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

// A field that names places: spawn points, patrol and race way points (a muzzle, where shot
// effects spawn, or a template is no place).
bool NamesPlaces(const std::string& field) {
    const std::string name = Lower(field);
    for (const char* word : {"bullet", "cartridge", "prefab"}) {
        if (name.find(word) != std::string::npos) return false;
    }
    for (const char* word : {"spawn", "waypoint", "patrol"}) {
        if (name.find(word) != std::string::npos) return true;
    }
    return false;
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
        if (!NamesPlaces(field.name)) continue;
        const engine::FieldType& type = *field.type;
        void* value = field.address(component);
        const bool isRef = type.kind == FieldKind::ObjectRef || type.kind == FieldKind::ComponentRef;
        if (isRef) {
            if (const GameObject* object = ObjectOfRef(type, value)) points.insert(object);
        } else if (type.kind == FieldKind::Array &&
                   (type.element->kind == FieldKind::ObjectRef || type.element->kind == FieldKind::ComponentRef)) {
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
                    ADD_FAILURE() << scene << ": " << PathOf(*object) << " is tagged \"" << object->tag
                                  << "\" but its root " << root.name << " is tagged \"" << root.tag << "\"";
                }
            }
            const bool rootRead = HasComponentNamed(*object, std::begin(kRootReadComponents),
                                                    std::end(kRootReadComponents)) ||
                                  object->name == "Money(Clone)";
            if (rootRead) {
                if (object->transform().parent()) {
                    ADD_FAILURE() << scene << ": " << PathOf(*object) << " must be a top-level object";
                }
            }
        }
    }
}

// Markers, pickups, spawn points, patrol and race way points and zones stand where a
// character can walk or a car can drive, and not inside anything solid.
TEST_F(ContentCheckTest, EveryPlacedPointStandsOnTheNavmeshOrARoadAndOutsideSolids) {
    auto& physics = runtime.Get<engine::Physics>();
    auto& navigation = runtime.Get<engine::Navigation>();  // before the load, which brings the navmesh
    for (const std::string& scene : FileNames(kContent / "scenes")) {
        SCOPED_TRACE(scene);
        Load(scene);
        physics.SyncTransforms();

        std::set<const GameObject*> points;
        for (GameObject* object : Objects()) {
            if (Contains(kPlacedPointTags, object->tag) || Contains(kPlacedPointNames, object->name) ||
                HasComponentNamed(*object, std::begin(kPlacedPointComponents), std::end(kPlacedPointComponents))) {
                points.insert(object);
            }
            // Patrol routes are the children of their parent ("PoliceWayPoints1").
            if (Lower(object->name).find("waypoints") != std::string::npos) {
                for (engine::Transform* child : object->transform().children()) points.insert(&child->gameObject());
            }
            for (const auto& component : object->components()) CollectFieldPoints(*component, points);
        }

        for (const GameObject* point : points) {
            const std::string where = scene + ": " + PathOf(*point);
            const engine::Vector3 p = point->transform().position();
            // Solid colliders other than the point's own, around where it stands.
            for (engine::Collider* collider : physics.OverlapSphere(p + engine::Vector3{0, 0.3f, 0}, 0.25f)) {
                if (collider->isTrigger) continue;
                const engine::Transform* owner = &collider->gameObject().transform();
                bool own = false;
                for (const engine::Transform* up = owner; up && !own; up = up->parent()) {
                    own = &up->gameObject() == point;
                }
                if (own) continue;
                ADD_FAILURE() << where << " stands inside the solid " << PathOf(collider->gameObject());
            }
            // The surface under it: the navmesh, or a road (flat, solid, not water) beside it.
            engine::RaycastHit below;
            if (!physics.Raycast(p + engine::Vector3{0, 0.5f, 0}, engine::vec3::down, below, 3.0f)) {
                ADD_FAILURE() << where << " has nothing under it within 2.5 m";
                continue;
            }
            engine::Vector3 onMesh;
            const auto horizontal = [&](const engine::Vector3& q) { return std::hypot(q.x - below.point.x,
                                                                                     q.z - below.point.z); };
            const bool walkable = navigation.SamplePosition(below.point, 0.75f, onMesh) && horizontal(onMesh) < 0.5f;
            const bool road = below.collider && below.collider->gameObject().layer != engine::kWaterLayer &&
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
    EXPECT_EQ(parents[0]->transform().parent(), nullptr) << "the police find it at the top of the scene";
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
