/*
 * Runs the van-following mission inside a real runtime against a scene built in code.
 * Mission1World makes the objects and wires them into the mission. Its Start() activates the
 * mission and steps one frame, after which a test moves the player, sends visitors into zones,
 * kills soldiers or sets the stage directly, steps again and checks labels, panels, log lines and
 * the stored best time. Tables of cases give each row its own Runtime, so stage, settings and log
 * lines from one row cannot reach the next.
 */
#include "game/missions/mission1.h"

#include <memory>
#include <string>

#include "engine/animation/animator.h"
#include "engine/physics/box_collider.h"
#include "engine/services/frame_services.h"
#include "engine/storage/settings.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/vehicles/route_follower.h"
#include "engine/vehicles/waypoint_circuit.h"
#include "game/characters/done_player_health.h"
#include "game/missions/mission1_waypoints.h"
#include "game/state/saved_progress.h"

namespace game {
namespace {

using engine::GameObject;
using engine::Vector3;

const engine::Color kRed{1, 0, 0, 1};
const engine::Color kGreen{0, 1, 0, 1};

// A bool named Dead is all the mission needs from a soldier's animator, so one state without
// transitions is enough: a test sets the parameter and the mission reads it back.
constexpr const char* kSoldierGraph = R"({
  "parameters": [{"name": "Dead", "type": "bool"}],
  "layers": [{"name": "Base Layer", "states": [{"name": "Idle"}]}]
})";

// The mission's scene in code: the van at the origin on a route running north, the player on
// foot, a parked car, the three zones and zone 10, the four soldiers, the panels and labels.
// The mission object starts inactive, as in the city; Start() activates it and runs the
// creation step.
struct Mission1World {
    // Must stay the first member. The initialisers below run in declaration order and call Make,
    // which uses rt; likewise van has to come before vanBody and route, which are built on it.
    engine::Runtime& rt;
    GameObject& player = Make("Player", "Player");
    DonePlayerHealth& health = player.AddComponent<DonePlayerHealth>();
    GameObject& car = Make("Car", "Vehicle");
    GameObject& van = Make("YellowVan");
    // Carries the van's tag itself because a zone looks at the tag of the object that owns the
    // collider, not at the tag of its root.
    GameObject& vanBody = Child(van, "Body", "YellowVan");
    engine::RouteFollower& route = van.AddComponent<engine::RouteFollower>();
    GameObject& zone1 = Zone(1);
    GameObject& zone2 = Zone(2);
    GameObject& zone3 = Zone(3);
    GameObject& zone10 = Zone(10);
    GameObject& gamePanel = Make("GamePanel");
    GameObject& missionPanel = Make("MissionPanel");
    GameObject& playerControls = Make("PlayerControls");
    GameObject& vehicleControls = Make("VehicleControls");
    GameObject& finishPanel = Panel("MissionFinishPanel");
    GameObject& gameOverPanel = Panel("GameOverPanel");
    engine::Slider& distanceSlider = Make("DistanceSlider").AddComponent<engine::Slider>();
    engine::Image& fill = Make("Fill").AddComponent<engine::Image>();
    GameObject& missionObject = Make("Mission1Mission");
    Mission1& mission = missionObject.AddComponent<Mission1>();

    explicit Mission1World(engine::Runtime& runtime) : rt(runtime) {
        // Switched off before any frame has run, so the mission's creation step waits until
        // Start() activates the object.
        missionObject.SetActive(false);
        // Zones 2 and 3 begin switched off because the stage steps turn them on: zone 2 at stage 3
        // and zone 3 at stage 5.
        zone2.SetActive(false);
        zone3.SetActive(false);
        finishPanel.SetActive(false);
        gameOverPanel.SetActive(false);
        // At 200 m from the van the car is far outside the band (200 - 25 = 175, and 100 already
        // fails), so a mission that measured to the parked car would end at once.
        car.transform().SetPosition({0, 0, -200});
        // 60 m from the van shows as 35 on the slider, inside the green range of 25 to 75, so a
        // test that does not move the player has a chase in good order.
        player.transform().SetPosition({60, 0, 0});
        // The route runs 100 m north from the van; speed 0 keeps the van where it stands.
        GameObject& circuit = Make("VanRoute");
        for (Vector3 p : {Vector3(0, 0, 0), Vector3(0, 0, 100)}) {
            Child(circuit, "Point").transform().SetLocalPosition(p);
        }
        route.circuit = circuit.AddComponent<engine::WaypointCircuit>();
        route.speed = 0.0f;
        // The range matches the band once the 25 m offset is taken off. Distances from 25 to 125 m
        // map to 0 to 100, so the band test can read back the values it expects, edges included.
        distanceSlider.minValue = 0.0f;
        distanceSlider.maxValue = 100.0f;
        // Zone 10 is the one zone that switches the van off, so the other zones leave this
        // reference unset.
        zone10.GetComponent<Mission1Waypoints>()->yellowVan = van;

        // The mission's player and playerHealth are left out of this wiring on purpose: the
        // creation step has to find them through the "Player" tag.
        Mission1& m = mission;
        m.distanceSlider = distanceSlider;
        m.slider = fill;
        m.yellowVan = van;
        m.gameOverPanel = gameOverPanel;
        m.gamePanel = gamePanel;
        m.missionFinishPanel = finishPanel;
        m.waypoint1 = zone1;
        m.waypoint2 = zone2;
        m.waypoint3 = zone3;
        m.missionPanel = missionPanel;
        m.playerControlsPanel = playerControls;
        m.VehicleControlsPanel = vehicleControls;
        m.missionHeader = Label("MissionHeader");
        m.missionText = Label("MissionText");
        m.time = Label("MissionClock");
        m.bestTime = Label("MissionBest");
        m.endTime = Label("EndTime");
        m.endBestTime = Label("EndBestTime");
        m.missionCompleteHeader = Label("ResultHeader");
        m.missionCompleteText = Label("ResultText");
        m.gameOverText1 = Label("GameOverText");
        m.soldier1 = Soldier(1);
        m.soldier2 = Soldier(2);
        m.soldier3 = Soldier(3);
        m.soldier4 = Soldier(4);
    }

    // What the mission manager does on accept: the object is activated; the creation step
    // follows at the next frame.
    void Start(float dt = engine::testing::kTestFrame) {
        // Activation alone does not run the creation step; the frame after it does. That same
        // frame also runs the first Update, so on return the clock has started and one distance
        // check has been made.
        missionObject.SetActive(true);
        rt.Step(dt);
    }
    void PlacePlayer(float distanceFromVan) {
        // Offsets along x from where the van stands now, so the van-to-player distance equals the
        // argument even after the van has moved.
        player.transform().SetPosition(van.transform().position() + Vector3(distanceFromVan, 0, 0));
    }
    void Enter(GameObject& zone, GameObject& visitor) {
        // Calls the zone's handler directly instead of moving objects through physics, so it also
        // works on a zone that is switched off. A collider is added on the visitor's first entry
        // and reused afterwards. The zone must carry a Mission1Waypoints, since the lookup is not
        // checked.
        auto* collider = visitor.GetComponent<engine::BoxCollider>();
        if (!collider) collider = &visitor.AddComponent<engine::BoxCollider>();
        zone.GetComponent<Mission1Waypoints>()->OnTriggerEnter(*collider);
    }
    void KillSoldier(int n) {
        Mission1& m = mission;
        // Numbers run from 1 to 4; anything other than 1, 2 or 3 picks the fourth soldier. It may
        // be called before the mission starts, because the references are wired in the
        // constructor.
        const engine::Ref<GameObject>& soldier = n == 1   ? m.soldier1
                                                 : n == 2 ? m.soldier2
                                                 : n == 3 ? m.soldier3
                                                          : m.soldier4;
        soldier->GetComponent<engine::Animator>()->SetBool("Dead", true);
    }
    // Returns a reference, so a test can jump to a stage by assignment instead of playing up to
    // it. The value belongs to this world's runtime.
    int& stage() { return rt.statics<Mission1>().mission1Stage; }
    float storedBest() { return rt.Get<engine::Settings>().GetFloat("Mission1Best"); }
    engine::Text& text(engine::Ref<engine::Text>& label) { return *label; }

private:
    GameObject& Make(const std::string& name, const char* tag = "Untagged") {
        GameObject& o = rt.CreateObject(name);
        o.tag = tag;
        return o;
    }
    GameObject& Child(GameObject& parent, const std::string& name, const char* tag = "Untagged") {
        GameObject& o = Make(name, tag);
        o.transform().SetParent(&parent.transform(), false);
        return o;
    }
    GameObject& Zone(int number) {
        GameObject& zone = Make("Zone" + std::to_string(number));
        zone.AddComponent<engine::BoxCollider>().isTrigger = true;
        zone.AddComponent<Mission1Waypoints>().wayPoint = number;
        return zone;
    }
    GameObject& Panel(const std::string& name) {
        GameObject& panel = Make(name);
        // Starts fully transparent, so the alpha read after a result is shown is exactly what the
        // fade has added.
        panel.AddComponent<engine::CanvasGroup>().SetAlpha(0.0f);
        return panel;
    }
    engine::Text& Label(const std::string& name) { return Make(name).AddComponent<engine::Text>(); }
    GameObject& Soldier(int n) {
        GameObject& soldier = Make("YardSoldier" + std::to_string(n), "Enemy");
        // Parsed anew for each soldier, so no two share a controller object.
        auto parsed = engine::AnimatorController::Parse(kSoldierGraph, "soldier.json", "soldier");
        soldier.AddComponent<engine::Animator>().SetController(parsed.controller);
        return soldier;
    }
};

class Mission1Test : public engine::testing::RuntimeFixture {
protected:
    // Built on the fixture's runtime, which StepFrames, StepSeconds and Logged act on. Tests that
    // make their own Runtime have to use rt.Step and rt.log instead.
    Mission1World w{runtime};
};

TEST_F(Mission1Test, CreationStepStartsTheMissionAndKeepsAStoredRecord) {
    struct Case {
        bool stored;
        float best;
        float afterStart;
        const char* label;
    };
    // Without a stored time the creation step writes 10000, which the label shows as dashes. A
    // stored 95 s is kept and shown as one minute and 35 seconds, 01:35.
    for (const Case& c :
         {Case{false, 0, 10000, "Best: --:--"}, Case{true, 95, 95, "Best: 01:35"}}) {
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        Mission1World world(rt);
        if (c.stored) rt.Get<engine::Settings>().SetFloat("Mission1Best", c.best);
        // Both statics are given leftover values first, so the checks below prove that starting
        // the mission clears them rather than finding them already at their defaults.
        rt.statics<Mission1>().vanEnd = true;
        world.stage() = 4;
        world.Start();
        EXPECT_FLOAT_EQ(world.storedBest(), c.afterStart);
        EXPECT_EQ(world.text(world.mission.bestTime).text, c.label);
        EXPECT_TRUE(world.mission.missionStarted);
        EXPECT_EQ(world.text(world.mission.missionHeader).text, "White Van Man");
        EXPECT_EQ(world.text(world.mission.missionText).text, "Follow the Van");
        EXPECT_EQ(world.stage(), 0);
        EXPECT_FALSE(rt.statics<Mission1>().vanEnd);
    }
}

TEST_F(Mission1Test, CreationStepFindsTheCharacterTaggedAfterTheManagerTookHimOutOfTheCar) {
    // The manager activates the mission object while the car is still the tagged "Player",
    // then takes the player out of it in the same call.
    w.player.tag = "Untagged";
    w.car.tag = "Player";
    // No frame is stepped between activation and the tag swap. A lookup made at activation would
    // find the car, which has no DonePlayerHealth; one made in the next frame finds the character.
    w.missionObject.SetActive(true);
    w.car.tag = "Vehicle";
    w.player.tag = "Player";
    StepFrames(1);
    EXPECT_EQ(w.mission.player.get(), &w.player);
    EXPECT_EQ(w.mission.playerHealth.get(), &w.health);
}

TEST_F(Mission1Test, DistanceBandColoursTheFillAndFailsAtItsEdges) {
    struct Case {
        float distance;
        bool green;
        const char* failure;  // null: no failure
    };
    // Each pair straddles one edge after 25 is taken off. 50.0 gives 25, the first green value,
    // and 49.9 gives 24.9, red. 100.0 gives 75, the last green value, and 100.1 is red again. 25.1
    // leaves 0.1 and the chase goes on, while 25.0 leaves 0 and fails; 124.9 leaves 99.9, while
    // 125.0 reaches 100 and fails.
    const Case cases[] = {
        {50.0f, true, nullptr},   {49.9f, false, nullptr},
        {100.0f, true, nullptr},  {100.1f, false, nullptr},
        {25.1f, false, nullptr},  {25.0f, false, "You got too close and spooked the driver!"},
        {124.9f, false, nullptr}, {125.0f, false, "You lost him. Try and keep up!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        Mission1World world(rt);
        // Placed before Start(), because the frame run there already measures the distance.
        world.PlacePlayer(c.distance);
        world.Start();
        EXPECT_NEAR(world.distanceSlider.value(), c.distance - 25.0f, 1e-4f);
        EXPECT_EQ(world.fill.color, c.green ? kGreen : kRed);
        EXPECT_EQ(world.mission.gameOver, c.failure != nullptr);
        EXPECT_FALSE(world.finishPanel.activeSelf()) << "a broken band shows at the next step";
        // The check comes after the point in the step where a failure is shown, so gameOver is set
        // in one frame and the panel appears in the next.
        rt.Step(engine::testing::kTestFrame);
        if (!c.failure) continue;
        EXPECT_TRUE(rt.log.Contains("Mission1 Failed"));
        EXPECT_TRUE(world.finishPanel.activeSelf());
        EXPECT_FALSE(world.gamePanel.activeSelf());
        EXPECT_FALSE(world.missionPanel.activeSelf());
        EXPECT_FALSE(world.playerControls.activeSelf());
        EXPECT_FLOAT_EQ(rt.time.timeScale, 0.5f);
        EXPECT_EQ(world.text(world.mission.missionCompleteText).text, c.failure);
        EXPECT_EQ(world.text(world.mission.missionCompleteHeader).text, "Mission Failed");
        EXPECT_EQ(world.text(world.mission.missionCompleteHeader).color, kRed);
        EXPECT_FALSE(world.mission.missionStarted);
        const float alpha = world.finishPanel.GetComponent<engine::CanvasGroup>()->alpha();
        // The amount uses the full frame time although the same step halves the time scale: the
        // new scale does not change the delta of the frame already under way.
        EXPECT_NEAR(alpha, 0.2f * engine::testing::kTestFrame, 1e-6f);
        rt.Step(engine::testing::kTestFrame);
        EXPECT_EQ(rt.log.Count("Mission1 Failed"), 1u) << "the result is shown once";
        EXPECT_FLOAT_EQ(world.finishPanel.GetComponent<engine::CanvasGroup>()->alpha(), alpha);
    }
}

TEST_F(Mission1Test, DistanceIsToTheDrivenCarWhileDrivingAndToTheCharacterOnFoot) {
    struct Case {
        bool driving;
        float characterDistance;
        float carDistance;
    };
    // The object that must be ignored is placed where it would break the band: 300 m gives 275,
    // too far, and 10 m gives -15, too close. Only the object tagged "Player" stands at the
    // allowed 60 m.
    for (const Case& c : {Case{true, 300, 60}, Case{false, 60, 10}}) {
        SCOPED_TRACE(c.driving);
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        Mission1World world(rt);
        world.Start();
        // The tags change after the creation step has already found the character, so this passes
        // only if the mission looks the tagged object up again while it runs.
        world.player.tag = c.driving ? "Untagged" : "Player";
        world.car.tag = c.driving ? "Player" : "Vehicle";
        world.PlacePlayer(c.characterDistance);
        world.car.transform().SetPosition({0, 0, -c.carDistance});
        rt.Step(engine::testing::kTestFrame);
        EXPECT_NEAR(world.mission.distance, 60.0f, 1e-4f);
        EXPECT_FALSE(world.mission.gameOver);
    }
}

TEST_F(Mission1Test, VanTakenOffByZoneTenIsStillMeasuredAndAGoneVanIsNot) {
    w.Start();
    w.Enter(w.zone10, w.vanBody);
    EXPECT_TRUE(Logged("YelloVanDestroy"));
    EXPECT_FALSE(w.van.activeSelf());
    // 130 - 25 = 105, past the failing edge of 100. Switching the van off leaves its position
    // readable, so the chase can still be lost.
    w.PlacePlayer(130.0f);
    StepFrames(1);
    EXPECT_TRUE(w.mission.gameOver) << "measured to where the van was left";

    engine::Runtime rt;
    engine::CreateFrameServices(rt);
    Mission1World gone(rt);
    gone.Start();
    // A destroyed object is removed at the end of the frame, so the step below still sees the van.
    // The player is moved away only afterwards; 500 m would fail the mission if it were still
    // measured.
    rt.Destroy(gone.van);
    rt.Step(engine::testing::kTestFrame);  // gone at the end of this frame
    gone.player.transform().SetPosition({500, 0, 0});
    rt.Step(engine::testing::kTestFrame);
    EXPECT_FALSE(gone.mission.gameOver);
    EXPECT_FALSE(gone.fill.enabled());
    EXPECT_FLOAT_EQ(gone.distanceSlider.value(), 50.0f);
}

TEST_F(Mission1Test, ZonesMoveTheStageByWhoEntersThem) {
    struct Case {
        const char* who;
        int zone;
        int stage;  // from stage 0
        const char* line;
    };
    // The van counts by the tag on its collider's object, the character by the name of the root
    // object, and the driven car by the root's tag. That is why the car moves nothing in zones 1
    // and 2, which need the player on foot, but completes in zone 3.
    const Case cases[] = {
        {"van", 1, 2, "Mission1: Stage 2"},
        {"van", 2, 0, nullptr},
        {"van", 3, 0, nullptr},
        {"van", 10, 0, "YelloVanDestroy"},
        {"foot", 1, 3, "Mission1: Stage 3"},
        {"foot", 2, 4, nullptr},
        {"foot", 3, 6, "Mission1: Complete"},
        {"foot", 10, 0, nullptr},
        {"car", 1, 0, nullptr},
        {"car", 2, 0, nullptr},
        {"car", 3, 6, "Mission1: Complete"},
        {"car", 10, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.who) + " in zone " + std::to_string(c.zone));
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        Mission1World world(rt);
        // The character's own collider sits on a child of the object named "Player".
        GameObject& foot = rt.CreateObject("Capsule");
        foot.transform().SetParent(&world.player.transform(), false);
        // A driven car has the tag without the name "Player", which is how a zone tells driving
        // from walking. The world is never started here, so no stage step runs and the stage read
        // below is what the zone itself set.
        world.car.tag = "Player";
        GameObject& visitor = c.who == std::string("van")    ? world.vanBody
                              : c.who == std::string("foot") ? foot
                                                             : world.car;
        GameObject& zone = c.zone == 1   ? world.zone1
                           : c.zone == 2 ? world.zone2
                           : c.zone == 3 ? world.zone3
                                         : world.zone10;
        world.Enter(zone, visitor);
        EXPECT_EQ(world.stage(), c.stage);
        if (c.line) {
            EXPECT_TRUE(rt.log.Contains(c.line));
        }
        EXPECT_EQ(world.van.activeSelf(), !(c.zone == 10 && c.who == std::string("van")));
    }
}

TEST_F(Mission1Test, OnFootInTheStopZoneBeforeTheVanGoesStraightToTheYard) {
    w.Start();
    w.Enter(w.zone1, w.player);
    EXPECT_EQ(w.stage(), 3);
    // 500 m would break the band during the chase. From stage 3 the distance is no longer checked,
    // so the same step moves on to the yard text and swaps zone 1 for zone 2.
    w.PlacePlayer(500.0f);
    StepFrames(1);
    EXPECT_FALSE(w.mission.gameOver) << "the chase is over";
    EXPECT_FALSE(w.fill.enabled());
    EXPECT_EQ(w.text(w.mission.missionText).text, "Enter the yard");
    EXPECT_FALSE(w.zone1.activeSelf());
    EXPECT_TRUE(w.zone2.activeSelf());
}

TEST_F(Mission1Test, SoldiersAreReadEveryStepOfTheYardStage) {
    w.Start();
    w.stage() = 4;
    for (int n = 1; n <= 3; ++n) w.KillSoldier(n);
    // Several steps with three soldiers dead show that the same deaths are not counted again each
    // frame; a running count would have passed four by now.
    StepFrames(3);
    EXPECT_EQ(w.stage(), 4);
    EXPECT_EQ(w.text(w.mission.missionText).text, "Take out the soldiers");
    EXPECT_TRUE(w.mission.soldier3Dead);
    EXPECT_FALSE(w.mission.soldier4Dead);
    w.KillSoldier(4);
    StepFrames(1);
    EXPECT_EQ(w.stage(), 5) << "in the same step";
    // The stage number changes at the end of the stage 4 step, while the new text and zone 3
    // belong to the stage 5 step, so they appear one frame later.
    EXPECT_FALSE(w.zone3.activeSelf());
    StepFrames(1);
    EXPECT_EQ(w.text(w.mission.missionText).text, "Get the van and drive out of there!");
    EXPECT_TRUE(w.zone3.activeSelf());

    engine::Runtime rt;
    engine::CreateFrameServices(rt);
    Mission1World early(rt);
    // All four die before the mission starts, so their deaths are never seen as a change. The yard
    // step has to read the current state of each animator.
    for (int n = 1; n <= 4; ++n) early.KillSoldier(n);
    early.Start();
    early.stage() = 4;
    rt.Step(engine::testing::kTestFrame);
    EXPECT_EQ(early.stage(), 5) << "soldiers dead before the yard: straight on";
}

TEST_F(Mission1Test, CompletionKeepsOnlyAStrictlyFasterTime) {
    struct Case {
        float stored;
        float time;
        float kept;
    };
    // 0.25 s frames add up exactly, so the mission time is exactly the one named.
    for (const Case& c :
         {Case{60, 60, 60}, Case{60, 59.75f, 59.75f}, Case{60, 75, 60}, Case{10000, 75, 75}}) {
        SCOPED_TRACE(c.time);
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        Mission1World world(rt);
        rt.Get<engine::Settings>().SetFloat("Mission1Best", c.stored);
        world.Start(0.25f);
        // Start() has already counted a frame, so the clock is overwritten here. The completing
        // step adds its own 0.25 s before comparing: for 59.75 the clock is set to 59.5, ends at
        // 59.75 and beats the stored 60. A stored 10000 loses to an ordinary time such as 75.
        world.mission.timer = c.time - 0.25f;
        world.stage() = 6;
        rt.Step(0.25f);
        EXPECT_FLOAT_EQ(world.mission.timer, c.time);
        EXPECT_FLOAT_EQ(world.storedBest(), c.kept);
        EXPECT_TRUE(rt.log.Contains("Mission 1 Complete"));
        EXPECT_FALSE(world.mission.missionStarted);
        EXPECT_FLOAT_EQ(rt.time.timeScale, 0.5f);
        EXPECT_TRUE(world.finishPanel.activeSelf());
        for (GameObject* panel : {&world.gamePanel, &world.missionPanel, &world.playerControls,
                                  &world.vehicleControls}) {
            EXPECT_FALSE(panel->activeSelf()) << panel->name;
        }
        EXPECT_EQ(world.text(world.mission.missionCompleteHeader).text, "Mission 1 Complete");
        EXPECT_EQ(world.text(world.mission.missionCompleteHeader).color, kGreen);
        EXPECT_EQ(world.text(world.mission.endTime).text, "Time: " + TimeDisplay(c.time));
        EXPECT_EQ(world.text(world.mission.missionCompleteText).text,
                  "Mission Time: " + TimeDisplay(c.time));
        EXPECT_EQ(world.text(world.mission.endBestTime).text,
                  "Best Mission Time: " + TimeDisplay(c.kept));
    }
}

TEST_F(Mission1Test, TheStepThatShowsADeathOrAFailureStillRunsItsStageStepButKeepsNoRecord) {
    for (bool death : {true, false}) {
        SCOPED_TRACE(death ? "death" : "broken band");
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        Mission1World world(rt);
        world.Start();
        if (death) {
            // Health of exactly 0 already counts as death in this mission; the second half uses a
            // negative value to cover the other side.
            world.health.health = 0.0f;
        } else {
            world.mission.gameOver = true;
        }
        // Stage 2 has its own text, so finding it on the label proves that showing the result did
        // not cut the step short.
        world.stage() = 2;
        rt.Step(engine::testing::kTestFrame);
        EXPECT_EQ(world.text(world.mission.missionText).text, "Stop in the zone & get out of car");
        EXPECT_FLOAT_EQ(rt.time.timeScale, 0.5f);
        if (death) {
            EXPECT_TRUE(world.gameOverPanel.activeSelf());
            EXPECT_EQ(world.text(world.mission.gameOverText1).text, "You died!");
            EXPECT_EQ(world.text(world.mission.gameOverText1).color, kRed);
        }

        engine::Runtime rt2;
        engine::CreateFrameServices(rt2);
        Mission1World last(rt2);
        last.Start();
        if (death) {
            last.health.health = -5.0f;
        } else {
            last.mission.gameOver = true;
        }
        // The clock holds just a few frames here and would easily beat 10000, so the unchanged
        // record shows that completion was told about the result already shown in this step.
        last.stage() = 6;
        rt2.Step(engine::testing::kTestFrame);
        EXPECT_TRUE(rt2.log.Contains("Mission 1 Complete"));
        EXPECT_FLOAT_EQ(last.storedBest(), 10000.0f) << "no record from a run that ended otherwise";
    }
}

TEST_F(Mission1Test, ResetPutsTheVanBackRestartsItsRouteAndRearmsTheZones) {
    // At 10 m/s the van covers about 30 m in 3 s, so the 20 m check leaves a margin. The player,
    // 60 m to the side, is then about 67 m away, and the chase stays inside the band meanwhile.
    w.route.speed = 10.0f;
    w.Start();
    StepSeconds(3.0f);
    ASSERT_GT(w.van.transform().position().z, 20.0f);
    // The steps up to Reset() disturb what it has to restore: the van is moved and switched off,
    // zone 1 is off, zones 2 and 3 are on, the fill is hidden and the stage is 5.
    w.Enter(w.zone10, w.vanBody);
    w.Enter(w.zone1, w.player);
    StepFrames(1);  // stage 3: zone 1 off, zone 2 on, the fill off
    w.stage() = 5;
    StepFrames(1);

    w.mission.Reset();
    EXPECT_TRUE(Logged("Resetting Mission1"));
    EXPECT_TRUE(Logged("Advert"));
    EXPECT_EQ(w.stage(), 0);
    EXPECT_FLOAT_EQ(w.mission.timer, 0.0f);
    EXPECT_FALSE(w.mission.missionStarted);
    EXPECT_FALSE(w.missionObject.activeSelf());
    EXPECT_TRUE(w.van.activeSelf());
    EXPECT_LT(engine::Distance(w.van.transform().position(), {0, 0, 0}), 1e-4f);
    EXPECT_FLOAT_EQ(w.route.progress(), 0.0f);
    EXPECT_TRUE(w.zone1.activeSelf());
    EXPECT_FALSE(w.zone2.activeSelf());
    EXPECT_FALSE(w.zone3.activeSelf());
    EXPECT_TRUE(w.fill.enabled());

    // A second run in the same scene: the manager activates the object and starts it.
    w.missionObject.SetActive(true);
    // The creation step runs only after the first activation, so a later run has to be started by
    // this call.
    w.mission.StartMission();
    StepSeconds(1.0f);
    EXPECT_GT(w.van.transform().position().z, 5.0f) << "on its way again";
    EXPECT_TRUE(w.mission.missionStarted);
}

TEST_F(Mission1Test, ResetWithTheVanGoneStillEndsTheRun) {
    w.Start();
    runtime.Destroy(w.van);
    // The step lets the destruction take effect, so Reset() meets an empty van reference and must
    // still switch the mission off and reach the advert.
    StepFrames(1);
    w.mission.Reset();
    EXPECT_FALSE(w.missionObject.activeSelf());
    EXPECT_TRUE(Logged("Advert"));
}

}  // namespace
}  // namespace game
