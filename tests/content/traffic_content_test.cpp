// The City's traffic as shipped: its lanes keep to the road and clear of anything solid and
// join up, its cars are the game's drivable vehicles, its count holds, and a car taken from it
// goes through the game's own way of getting in and out.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/core/runtime.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics.h"
#include "engine/physics/raycast_hit.h"
#include "engine/render/map_marker.h"
#include "engine/storage/settings.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/button.h"
#include "engine/ui/ui.h"
#include "engine/vehicles/vehicle_controller.h"
#include "game/characters/public_character.h"
#include "game/missions/race_car_script.h"
#include "game/player/third_person_shooter.h"
#include "game/register.h"
#include "game/state/game_manager.h"
#include "game/state/layers.h"
#include "game/state/traffic_light.h"
#include "game/state/vehicle_script.h"
#include "game/traffic/traffic_lanes.h"
#include "game/traffic/traffic_manager.h"

namespace {

using engine::GameObject;
using engine::Vector3;

constexpr float kRoadHalf = 5.0f;     // asphalt either side of a street's centre line
constexpr float kWidestHalf = 1.25f;  // half a truck's width
constexpr float kCarHalf = 0.95f;     // half a car's width and a margin
constexpr float kStreets[] = {-175, -105, -35, 35, 105, 175};

class TrafficContentTest : public engine::testing::RuntimeFixture {
protected:
    void SetUp() override {
        game::RegisterGameComponents(runtime.Get<engine::ComponentRegistry>());
        std::string error;
        ASSERT_TRUE(runtime.Get<engine::Assets>().Install(error)) << error;
    }
    void Load(const std::string& scene, int cars) {
        runtime.Get<engine::Settings>().SetInt(game::TrafficManager::kCarsSetting, cars);
        ASSERT_TRUE(runtime.scenes.LoadNow(scene));
        StepFrames(1);
    }
    game::TrafficManager* Manager() const {
        return runtime.FindObjectOfType<game::TrafficManager>();
    }
    GameObject* Named(const std::string& name) const {
        for (const auto& o : runtime.objects())
            if (!o->isTemplate() && !o->destroyRequested() && o->name == name) return o.get();
        return nullptr;
    }
    // Farthest a point is from the asphalt's middle, as the nearer street measures it.
    static float FromStreet(const Vector3& p) {
        float best = 1e9f;
        for (float line : kStreets)
            best = std::min({best, std::abs(p.x - line), std::abs(p.z - line)});
        return best;
    }
};

TEST_F(TrafficContentTest, CityLanesKeepToTheRoadClearOfSolidsAndJoinUp) {
    Load("City", 0);
    game::TrafficManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    const game::LaneGraph& graph = *manager->graph();
    ASSERT_GT(graph.lanes.size(), 100u);
    EXPECT_TRUE(graph.LanesNotStronglyConnected().empty()) << "some lane cannot reach every other";
    auto& physics = runtime.Get<engine::Physics>();
    physics.SyncTransforms();
    const int solids = engine::LayerBit(game::kSceneryLayer) | engine::LayerBit(game::kWaterLayer);
    std::vector<const GameObject*> parked;
    for (const auto& o : runtime.objects())
        if (!o->isTemplate() && o->GetComponent<game::VehicleScript>()) parked.push_back(o.get());
    ASSERT_EQ(parked.size(), 7u);
    for (size_t p = 0; p < graph.pieces.size(); ++p) {
        const float length = graph.pieces[p].length;
        for (float d = 0.0f; d <= length; d += 2.0f) {
            const Vector3 point = graph.PointAlong(int(p), d);
            SCOPED_TRACE(testing::Message()
                         << "piece " << p << " at " << point.x << ", " << point.z);
            // On the asphalt with a car's width to spare (a truck's tail may brush the kerb
            // in the tightest turns).
            EXPECT_LE(FromStreet(point) + kCarHalf, kRoadHalf);
            // Standing on the ground, and nothing solid where a car body goes.
            engine::RaycastHit hit;
            ASSERT_TRUE(
                physics.Raycast(point + Vector3(0, 3, 0), Vector3(0, -1, 0), hit, 5.0f, solids));
            EXPECT_NEAR(hit.point.y, 0.0f, 0.1f);
            for (engine::Collider* c :
                 physics.OverlapSphere(point + Vector3(0, 1.45f, 0), kWidestHalf, solids))
                if (!c->isTrigger) ADD_FAILURE() << "in " << c->gameObject().name;
            // Clear of the parked cars and trucks.
            for (const GameObject* vehicle : parked) {
                const Vector3 local = vehicle->transform().InverseTransformPoint(point);
                const auto* box = vehicle->GetComponent<engine::BoxCollider>();
                if (std::abs(local.x) < box->size.x / 2 + kCarHalf &&
                    std::abs(local.z) < box->size.z / 2 + kCarHalf)
                    ADD_FAILURE() << "through " << vehicle->name;
            }
        }
    }
    // Each crossing's light stands at its crossing.
    const auto* lanes = manager->GetComponent<game::TrafficLanes>();
    int lights = 0;
    for (size_t c = 0; c < lanes->crossingLights.size(); ++c) {
        if (!lanes->crossingLights[c]) continue;
        ++lights;
        EXPECT_NE(lanes->crossingLights[c]->GetComponent<game::TrafficLight>(), nullptr);
        EXPECT_LT(
            glm::length(lanes->crossingLights[c]->transform().position() - graph.crossings[c]),
            10.0f);
    }
    EXPECT_EQ(lights, 16);
}

TEST_F(TrafficContentTest, TheLevelScenesAndTheTitleHaveNoTraffic) {
    for (const char* scene : {"Title", "Mission1New", "Mission2New"}) {
        SCOPED_TRACE(scene);
        Load(scene, 24);
        EXPECT_EQ(Manager(), nullptr);
    }
}

// Traffic on, the player walking the streets: the count stays at the scene's, and every car is
// a drivable vehicle of the game on its lane, on the layer the markers and gates leave out.
TEST_F(TrafficContentTest, CityKeepsItsCountOfDrivableCarsOnTheirLanes) {
    runtime.Get<engine::Settings>().DeleteKey(game::TrafficManager::kCarsSetting);
    ASSERT_TRUE(runtime.scenes.LoadNow("City"));
    StepFrames(2);
    game::TrafficManager* manager = Manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->carsDriven(), 24);
    GameObject* player = Named("Player");
    int fewest = 1000;
    for (int second = 0; second < 60; ++second) {
        // Along the pavement of the street the player starts on, between two crossings.
        player->transform().SetPosition({95.0f - 0.8f * float(second), 0.0f, -42.0f});
        StepSeconds(1.0f);
        fewest = std::min(fewest, manager->carsDriven());
    }
    EXPECT_EQ(fewest, 24) << "the count fell";
    EXPECT_EQ(manager->StuckCars(20.0f), 0);
    // Every car came from its look's pool, made as the City loaded, and those left behind went
    // back to it.
    int taken = 0, returned = 0;
    for (int look = 0; look < int(manager->carTemplates.size()); ++look) {
        const GameObject* assembled = manager->TrafficTemplate(look);
        ASSERT_NE(assembled, nullptr);
        const engine::Runtime::PoolFigures figures = runtime.poolFigures(*assembled);
        SCOPED_TRACE(assembled->name);
        EXPECT_EQ(figures.instances - figures.madeDry,
                  24 / 4 + game::TrafficManager::kSparePooledCars);
        EXPECT_EQ(figures.lost, 0);
        taken += figures.taken;
        returned += figures.returned;
    }
    EXPECT_EQ(taken, manager->spawned());
    EXPECT_EQ(returned, manager->removed());
    EXPECT_GT(returned, 0) << "no car was left behind: the walk proves nothing";
    const game::LaneGraph& graph = *manager->graph();
    for (const auto& driver : manager->drivers()) {
        GameObject& car = driver->gameObject();
        SCOPED_TRACE(car.name);
        // "Vehicle" only with the player on foot beside it; the player walks the pavement here.
        const float fromPlayer =
            glm::length(car.transform().position() - player->transform().position());
        EXPECT_EQ(car.tag, fromPlayer < 9.0f ? "Vehicle" : "Traffic");
        EXPECT_EQ(car.layer, game::kTrafficLayer);
        ASSERT_NE(car.GetComponent<engine::VehicleController>(), nullptr);
        EXPECT_TRUE(car.GetComponent<engine::VehicleController>()->enabled());
        EXPECT_NE(car.transform().Find("DoorSpawn"), nullptr);
        EXPECT_NE(car.transform().Find("EntryZone"), nullptr);
        const Vector3 p = car.transform().position();
        EXPECT_LE(FromStreet(p), kRoadHalf);
        EXPECT_GT(p.y, -1.0f);
        (void)graph;
    }
}

// GET IN beside a traffic car: its driver gets out and walks off (or runs, when the player
// was aiming), the game's own entry follows, and GET OUT leaves the car as any other.
TEST_F(TrafficContentTest, GettingIntoATrafficCarPullsItsDriverOut) {
    for (const bool aiming : {false, true}) {
        SCOPED_TRACE(aiming ? "aiming" : "not aiming");
        Load("City", 0);
        game::TrafficManager* manager = Manager();
        ASSERT_NE(manager, nullptr);
        // The lane east along the street the player starts on.
        const game::LaneGraph& graph = *manager->graph();
        int lane = -1;
        for (size_t i = 0; i < graph.lanes.size(); ++i) {
            const auto& l = graph.lanes[i];
            if (l.direction.x > 0.5f && std::abs(l.start.z + 36.0f) < 1.0f && l.start.x > 100.0f)
                lane = int(i);
        }
        ASSERT_GE(lane, 0);
        game::TrafficDriver* driver = manager->SpawnOn(lane, 8.0f, 0);
        ASSERT_NE(driver, nullptr);
        GameObject& car = driver->gameObject();
        StepSeconds(1.0f);
        // The player steps up to the driver's door.
        GameObject* player = Named("Player");
        player->transform().SetPosition(car.transform().TransformPoint({-2.2f, 0.0f, 0.5f}));
        player->GetComponent<game::ThirdPersonShooter>()->aim = aiming;
        StepSeconds(1.5f);
        EXPECT_EQ(runtime.statics<game::GameManager>().vehicle.get(), &car);
        EXPECT_LT(std::abs(driver->speed()), 0.3f) << "it stops for the player at its door";
        GameObject* button = Named("EnterVehicleButton");
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->activeInHierarchy());
        ASSERT_TRUE(runtime.Get<engine::Ui>().Press(*button->GetComponent<engine::Button>()));
        StepFrames(3);

        // The game's entry, step for step.
        const auto& shared = runtime.statics<game::GameManager>();
        EXPECT_TRUE(shared.inVehicle);
        EXPECT_EQ(car.tag, "Player");
        EXPECT_EQ(shared.currentTarget.get(), &car);
        EXPECT_NE(car.GetComponent<game::RaceCarScript>(), nullptr);
        EXPECT_TRUE(car.GetComponent<engine::VehicleController>()->engineRunning());
        EXPECT_EQ(player->tag, "Untagged");
        // No longer traffic: off the traffic's layer, not driven by it.
        EXPECT_EQ(car.layer, engine::kDefaultLayer);
        EXPECT_EQ(car.GetComponent<game::TrafficDriver>(), nullptr);
        EXPECT_EQ(manager->carsDriven(), 0);

        GameObject* out = Named("CarJackedDriver");
        ASSERT_NE(out, nullptr) << "the driver did not get out";
        EXPECT_NE(out->GetComponent<game::PublicCharacter>(), nullptr);
        EXPECT_EQ(out->tag, "Public");
        const Vector3 door = car.transform().Find("DoorSpawn")->position();
        EXPECT_LT(glm::length(out->transform().position() - door), 1.5f);
        StepSeconds(4.0f);
        const float away = glm::length(out->transform().position() - door);
        EXPECT_GT(away, aiming ? 6.0f : 0.8f);
        if (!aiming) {
            EXPECT_LT(away, 6.0f) << "a driver who was not threatened walks";
        }

        ASSERT_TRUE(runtime.Get<engine::Ui>().Press(
            *Named("ExitVehicleButton")->GetComponent<engine::Button>()));
        StepFrames(2);
        EXPECT_FALSE(shared.inVehicle);
        EXPECT_EQ(car.tag, "Vehicle");
        EXPECT_LT(glm::length(player->transform().position() -
                              car.transform().Find("DoorSpawn")->position()),
                  1.0f);
        EXPECT_EQ(manager->carsDriven(), 0) << "a car left by the player is not traffic again";
        // Gone, it is destroyed for good: its look's pool never hands it out changed.
        const GameObject* assembled = manager->TrafficTemplate(0);
        runtime.Destroy(car);
        StepFrames(1);
        EXPECT_EQ(runtime.poolFigures(*assembled).lost, 1);
        game::TrafficDriver* next = manager->SpawnOn(lane, 8.0f, 0);
        ASSERT_NE(next, nullptr);
        EXPECT_NE(next->GetComponent<engine::MapMarker>(), nullptr);
        EXPECT_EQ(next->GetComponent<game::RaceCarScript>(), nullptr);
        EXPECT_EQ(next->gameObject().layer, game::kTrafficLayer);
    }
}

}  // namespace
