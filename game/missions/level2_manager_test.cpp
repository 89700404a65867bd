/*
 * Checks the race level by building it in code, stepping frames and reading back the manager, the
 * panels, the statics and the stored money. Most of the tests share a fixture and either call the
 * car's trigger handler directly or force the statics, so that a single frame shows the manager's
 * verdict. The finish-line test instead builds a runtime for each case and moves a car with a
 * collider through the finish, because there the order of the car's components matters. Frame
 * lengths are chosen so that the clock values can be worked out by hand.
 */
#include "game/missions/level2_manager.h"

#include <memory>
#include <vector>

#include "engine/physics/box_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/services/frame_services.h"
#include "engine/storage/settings.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/text.h"
#include "game/missions/mission_manager.h"
#include "game/missions/race_car_script.h"
#include "game/state/end_flag.h"

namespace game {
namespace {

using engine::GameObject;

// The race level built in code: the labels, the panels, the opening shot, and the driven
// car with its race trigger.
struct RaceLevel {
    GameObject* gamePanel;
    GameObject* gameOverPanel;
    GameObject* completePanel;
    // These are plain pointers to objects the runtime owns. The manager destroys this one when the
    // opening shot ends, so a test that looks past two seconds must watch it through a Ref.
    GameObject* cameraHotel;
    engine::Text* objective;
    engine::Text* reason;
    engine::Text* clock;
    RaceCarScript* car;
    Level2Manager* manager;

    static RaceLevel Build(engine::Runtime& rt) {
        RaceLevel s;
        // Panels start inactive, so finding one active later proves that the manager showed it.
        auto panel = [&](const char* name) {
            GameObject& p = rt.CreateObject(name);
            p.SetActive(false);
            return &p;
        };
        s.gamePanel = panel("GamePanel");
        s.gameOverPanel = panel("GameOverPanel");
        s.completePanel = panel("MissionCompletePanel");
        s.cameraHotel = &rt.CreateObject("CameraHotel");
        s.objective = &rt.CreateObject("Objective").AddComponent<engine::Text>();
        s.reason = &rt.CreateObject("Reason").AddComponent<engine::Text>();
        s.clock = &rt.CreateObject("RaceTime").AddComponent<engine::Text>();
        s.car = &rt.CreateObject("PlayerCar").AddComponent<RaceCarScript>();

        GameObject& managerObject = rt.CreateObject("Level2Manager");
        // Inactive until its references are filled in, so the manager first becomes active with
        // its labels and panels in place.
        managerObject.SetActive(false);
        auto& m = managerObject.AddComponent<Level2Manager>();
        m.mission1 = s.objective;
        m.gameOverReason = s.reason;
        m.raceTime = s.clock;
        m.gameOverPanel = s.gameOverPanel;
        m.gamePanel = s.gamePanel;
        m.missionCompletePanel = s.completePanel;
        m.cameraHotel = s.cameraHotel;
        managerObject.SetActive(true);
        s.manager = &m;
        return s;
    }
};

class Level2ManagerTest : public engine::testing::RuntimeFixture {
protected:
    // The same statics that the car's race trigger and the manager share, so a test can read them
    // or force a state without driving to it.
    Level2Manager::Statics& level() { return runtime.statics<Level2Manager>(); }
    engine::Settings& settings() { return runtime.Get<engine::Settings>(); }

    // Drives the car through `count` way points, then through the finish.
    void DriveThrough(RaceLevel& s, int count) {
        // The trigger handler is called directly, so no frame passes between the way points and
        // the finish, and the manager sees the whole drive at its next Update.
        std::vector<engine::Collider*> colliders;
        for (int i = 0; i < count; ++i)
            colliders.push_back(&Tagged("WayPoint" + std::to_string(i), "RaceWaypoint"));
        for (engine::Collider* point : colliders) s.car->OnTriggerEnter(*point);
        s.car->OnTriggerEnter(Tagged("Finish", "EndFlag"));
    }
    engine::Collider& Tagged(std::string name, const char* tag) {
        GameObject& object = Object(std::move(name));
        object.tag = tag;
        auto& box = object.AddComponent<engine::BoxCollider>();
        box.isTrigger = true;
        return box;
    }
};

TEST_F(Level2ManagerTest, ThirteenWayPointsAndTheFinishCompleteTheLevelAndPayOnce) {
    settings().SetInt("Money", 500);
    RaceLevel s = RaceLevel::Build(runtime);
    StepFrames(1, 0.1f);
    DriveThrough(s, 13);
    EXPECT_EQ(level().wayPointCount, 13);
    // One frame of 0.1 s leaves 19.9 s, and 13 way points at 5 s each add 65 s, making 84.9 s.
    EXPECT_NEAR(level().raceTimer, 19.9f + 65.0f, 1e-4f);
    StepFrames(1, 0.1f);
    EXPECT_TRUE(s.manager->gameComplete);
    EXPECT_EQ(s.objective->text, "Mission Complete");
    EXPECT_TRUE(s.completePanel->activeSelf());
    EXPECT_FALSE(s.gameOverPanel->activeSelf());
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 0.0f);
    EXPECT_EQ(settings().GetInt("Money"), 2500);
    // The flag stays raised; the reward does not come again.
    StepFrames(10, 0.1f);
    // A direct call skips Update's checks, so this tests the guard inside GameComplete itself.
    s.manager->GameComplete();
    EXPECT_EQ(settings().GetInt("Money"), 2500);
}

TEST_F(Level2ManagerTest, AFinishShortOfWayPointsLosesOnceAndPaysNothing) {
    settings().SetInt("Money", 500);
    RaceLevel s = RaceLevel::Build(runtime);
    StepFrames(1, 0.1f);
    // Twelve way points leave 79.9 s on the clock, so the loss can only come from the count and
    // not from the time.
    DriveThrough(s, 12);
    // A finish flag that raises the completion as well changes nothing once the level is lost.
    level().mission2Complete = true;
    StepFrames(1, 0.1f);
    EXPECT_TRUE(level().wayPointFail);
    EXPECT_TRUE(s.manager->gameOver);
    EXPECT_EQ(s.reason->text, "Did not get all waypoints. Try Again!");
    EXPECT_TRUE(s.gameOverPanel->activeSelf());
    EXPECT_FALSE(s.completePanel->activeSelf());
    EXPECT_FALSE(s.manager->gameComplete);
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 0.0f);
    StepFrames(10, 0.1f);
    EXPECT_EQ(LogCount("Gameover"), 1u) << "told once, not every frame the panel is up";
    EXPECT_EQ(LogCount("runningAd"), 1u);
    EXPECT_EQ(settings().GetInt("Money"), 500);
}

// The level's car carries the finish flag's component beside its race trigger, so driving
// through the finish raises the completion as well as judging the way points: whichever of
// the two hears the finish first, a short finish loses and pays nothing, and a full one pays
// once.
TEST(Level2FinishTest, TheCarsFinishFlagNeverPaysAfterAShortFinishInEitherOrder) {
    for (bool flagFirst : {false, true}) {
        for (int wayPoints : {12, 13}) {
            SCOPED_TRACE(testing::Message() << "flag first " << flagFirst << ", " << wayPoints);
            std::unique_ptr<engine::Runtime> owned = engine::NewRuntime();
            engine::Runtime& rt = *owned;
            // Each of the four cases gets its own runtime, so no statics, money or log lines carry
            // over from the case before.
            rt.Get<engine::Settings>().SetInt("Money", 500);
            RaceLevel s = RaceLevel::Build(rt);
            GameObject& finish = rt.CreateObject("FinishLine");
            finish.tag = "EndFlag";
            finish.transform().SetPosition({0, 0, 10});
            auto& line = finish.AddComponent<engine::BoxCollider>();
            line.isTrigger = true;
            line.size = {16, 4, 2};
            GameObject& car = rt.CreateObject("Racer");
            car.tag = "Player";
            // The car is placed by hand each frame; being kinematic, it is not pushed off that
            // path by forces.
            car.AddComponent<engine::Rigidbody>().isKinematic = true;
            car.AddComponent<engine::BoxCollider>().size = {2, 1.5f, 4};
            if (flagFirst) car.AddComponent<EndFlag>();
            car.AddComponent<RaceCarScript>();
            if (!flagFirst) car.AddComponent<EndFlag>();
            rt.Step(0.02f);
            // Set only after the first step, because the manager's Start has by then reset the
            // count to 0. Set any earlier, the value would be lost.
            rt.statics<Level2Manager>().wayPointCount = wayPoints;
            for (int frame = 1; frame <= 40; ++frame) {
                // Moves the car from z = 0.5 to z = 20, past the finish at z = 10. A step of 0.5
                // is far shorter than the car's length of 4, so the car cannot jump over the line.
                // The 40 frames take at most 0.8 s, so time does not run out either.
                car.transform().SetPosition({0, 0, 0.5f * static_cast<float>(frame)});
                rt.Step(0.02f);
            }
            const bool full = wayPoints == 13;
            EXPECT_TRUE(rt.log.Contains("GameEnd"));
            EXPECT_EQ(s.manager->gameComplete, full);
            EXPECT_EQ(s.manager->gameOver, !full);
            EXPECT_EQ(s.completePanel->activeSelf(), full);
            EXPECT_EQ(rt.Get<engine::Settings>().GetInt("Money"), full ? 2500 : 500);
        }
    }
}

TEST_F(Level2ManagerTest, ANewAttemptStartsCleanAndTakesTheLevelsWayPointsWhateverWasSelected) {
    // Leftovers of a lost attempt: a spent clock, 12 way points and both flags raised. If Start
    // kept them, the first Update would end the new attempt.
    level() = {-3.0f, 12, true, true};
    runtime.statics<MissionManager>().currentSelectdMission = "Race1";  // declined in the city
    runtime.time.timeScale = 0.0f;
    RaceLevel s = RaceLevel::Build(runtime);
    StepFrames(1, 0.25f);  // its game time was stopped when the frame began
    // The time scale was still 0 as this frame began, so its delta is 0 and the full 20 s remain.
    // Start sets the scale to 1, and the next frame takes off its 0.25 s.
    EXPECT_FLOAT_EQ(level().raceTimer, 20.0f);
    StepFrames(1, 0.25f);
    EXPECT_FLOAT_EQ(level().raceTimer, 19.75f);
    EXPECT_EQ(level().wayPointCount, 0);
    EXPECT_FALSE(level().wayPointFail);
    EXPECT_FALSE(level().mission2Complete);
    EXPECT_FALSE(s.manager->gameOver);
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f);
    EXPECT_EQ(s.objective->text,
              "Race through the waypoints to get to the finish line. REWARD = G$2000");
    // With Race1 still selected this way point would be taken for that race's; a count of 1 shows
    // that Start cleared the selection.
    s.car->OnTriggerEnter(Tagged("WayPoint", "RaceWaypoint"));
    EXPECT_EQ(level().wayPointCount, 1) << "the race trigger treats it as the level's way point";
}

TEST_F(Level2ManagerTest, TheClockShowsWholeSecondsAndRunsOutOnTheFirstFrameAtZero) {
    RaceLevel s = RaceLevel::Build(runtime);
    StepFrames(1, 0.02f);
    EXPECT_EQ(s.clock->text, "00:19");  // 19.98 s left
    EXPECT_EQ(s.manager->timerFormatted, "00:19");
    // Half a second later this is 65 s, which checks the carry into minutes.
    level().raceTimer = 65.5f;
    StepFrames(1, 0.5f);
    EXPECT_EQ(s.clock->text, "01:05");

    level().raceTimer = 20.0f;
    // 79 frames of 0.25 s take 19.75 s from the 20. Quarters are exact in floating point, so the
    // next frame lands on zero exactly and tests the inclusive comparison.
    StepFrames(79, 0.25f);  // 0.25 s left
    EXPECT_FALSE(s.manager->gameOver);
    StepFrames(1, 0.25f);
    EXPECT_TRUE(s.manager->gameOver);
    EXPECT_TRUE(s.manager->gameEnding);
    EXPECT_EQ(s.reason->text, "Out of time. Must go faster");
    EXPECT_EQ(s.clock->text, "00:00");
    // The reason is set once: a later frame at or below zero leaves it alone.
    s.reason->text = "";
    // The loss stopped game time. Running it again takes the countdown to -0.75 s, so only
    // gameEnding keeps the out-of-time step from repeating.
    runtime.time.timeScale = 1.0f;
    StepFrames(3, 0.25f);
    EXPECT_EQ(s.reason->text, "");
    EXPECT_EQ(LogCount("Gameover"), 1u);
}

TEST_F(Level2ManagerTest, TheGamePanelComesOnAfterTwoSecondsAndTheLevelClockStopsAtTheLoss) {
    RaceLevel s = RaceLevel::Build(runtime);
    engine::Ref<GameObject> shot(s.cameraHotel);
    StepFrames(8, 0.25f);  // exactly 2 s
    // The manager compares with a strict greater-than, so at exactly 2 s the opening shot still
    // stands; the ninth frame, at 2.25 s, ends it.
    EXPECT_FALSE(s.gamePanel->activeSelf());
    EXPECT_TRUE(shot);
    StepFrames(1, 0.25f);
    EXPECT_TRUE(s.gamePanel->activeSelf());
    EXPECT_FALSE(shot);
    s.manager->GameOver();
    // With time running again, only the manager's gameOver check can hold the timer at 2.25 s.
    runtime.time.timeScale = 1.0f;
    StepFrames(4, 0.25f);
    EXPECT_FLOAT_EQ(s.manager->timer, 2.25f);
}

}  // namespace
}  // namespace game
