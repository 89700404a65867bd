// The level scenes hold what their managers read, their panels' ways out, and drivable points.
#include "tests/content/content_check_fixture.h"

namespace {

using namespace content_check;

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

}  // namespace
