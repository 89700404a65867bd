/*
 * Tests the rules of the van-following level by building it in code, stepping frames of a chosen
 * length and reading back the manager's fields, labels, panels and clock. VanLevel::Build makes
 * the objects and wires a Level1Manager to them; the pointers it returns are borrowed from the
 * runtime passed in and are used only while that runtime lives. The stage and the van's arrival
 * are statics held by the runtime, so the tests write them through level() in place of the
 * triggers. After Build a frame has to be stepped before the manager's start-up results can be
 * read.
 */
#include "game/missions/level1_manager.h"

#include "engine/services/frame_services.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "game/missions/mission_manager.h"

namespace game {
namespace {

using engine::GameObject;

// The fill colour is compared with these by equality, so the manager has to set exactly these
// channel values.
const engine::Color kGreen{0.0f, 1.0f, 0.0f, 1.0f};
const engine::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};

// The van level built in code: the yellow van at the origin, the player's van `distance`
// metres behind it on the z axis, the labels, the distance slider and the panels.
struct VanLevel {
    GameObject* yellowVan;
    GameObject* playerVan;
    GameObject* gamePanel;
    GameObject* gameOverPanel;
    GameObject* completePanel;
    GameObject* cameraHotel;
    GameObject* parkArrow;
    GameObject* parkArrow2;
    engine::Text* objective;
    engine::Text* reason;
    engine::Slider* slider;
    engine::Image* fill;
    Level1Manager* manager;

    // Wires the manager while its object is inactive, so it first becomes active with all its
    // references set. The panels and arrows start hidden, which means that one found active later
    // was switched on by the level.
    static VanLevel Build(engine::Runtime& rt, float distance = 70.0f) {
        VanLevel s;
        s.yellowVan = &rt.CreateObject("YellowVan");
        s.playerVan = &rt.CreateObject("PlayerVan");
        // Both vans share x and y, so the straight-line distance equals the z offset and a case
        // can name its distance directly.
        s.playerVan->transform().SetPosition({0.0f, 0.0f, -distance});
        auto panel = [&](const char* name) {
            GameObject& p = rt.CreateObject(name);
            p.SetActive(false);
            return &p;
        };
        s.gamePanel = panel("GamePanel");
        s.gameOverPanel = panel("GameOverPanel");
        s.completePanel = panel("MissionCompletePanel");
        s.parkArrow = panel("ParkArrow");
        s.parkArrow2 = panel("ParkArrow2");
        s.cameraHotel = &rt.CreateObject("CameraHotel");
        s.objective = &rt.CreateObject("Objective").AddComponent<engine::Text>();
        s.reason = &rt.CreateObject("Reason").AddComponent<engine::Text>();
        GameObject& sliderObject = rt.CreateObject("DistanceSlider");
        s.slider = &sliderObject.AddComponent<engine::Slider>();
        // The slider covers 0 to 100, the same range the band test clamps to when it checks the
        // shown value.
        s.slider->maxValue = 100.0f;
        s.fill = &sliderObject.AddComponent<engine::Image>();

        GameObject& managerObject = rt.CreateObject("Level1Manager");
        managerObject.SetActive(false);
        auto& m = managerObject.AddComponent<Level1Manager>();
        m.mission1 = s.objective;
        m.gameOverReason = s.reason;
        m.distanceSlider = s.slider;
        m.slider = s.fill;
        m.yellowVan = s.yellowVan;
        m.player = s.playerVan;
        m.gameOverPanel = s.gameOverPanel;
        m.gamePanel = s.gamePanel;
        m.missionCompletePanel = s.completePanel;
        m.cameraHotel = s.cameraHotel;
        m.parkArrow = s.parkArrow;
        m.parkArrow2 = s.parkArrow2;
        // Activation has to stay after the assignments above; moved earlier, the manager could
        // start with empty references.
        managerObject.SetActive(true);
        s.manager = &m;
        return s;
    }
};

class Level1ManagerTest : public engine::testing::RuntimeFixture {
protected:
    Level1Manager::Statics& level() { return runtime.statics<Level1Manager>(); }
};

// Checks both sides of each limit. The manager measures from 25 m, so the green band of 50 to 100
// m is 25 to 75 in actualDistance, and the losing edges of 25 m and 125 m are 0 and 100. Between
// green and lost the fill is red but the level goes on: 49.9 m gives 24.9, red and not lost.
TEST_F(Level1ManagerTest, TheSafeBandRunsFrom50To100MetresAndItsEdgesLoseWithTheirReasons) {
    struct Case {
        float distance;
        bool green;
        bool lost;
        const char* reason;
    };
    for (const Case& c : {Case{50.0f, true, false, ""}, Case{100.0f, true, false, ""},
                          Case{49.9f, false, false, ""}, Case{100.1f, false, false, ""},
                          Case{25.1f, false, false, ""}, Case{124.9f, false, false, ""},
                          Case{25.0f, false, true, "You got too close and spooked the driver!"},
                          Case{125.0f, false, true, "You lost him. Try and keep up!"},
                          Case{10.0f, false, true, "You got too close and spooked the driver!"}}) {
        SCOPED_TRACE(c.distance);
        // A new runtime for each case, because a lost case leaves the time scale at 0 and the
        // level's statics changed, which would spoil the next one.
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        VanLevel s = VanLevel::Build(rt, c.distance);
        rt.Step(engine::testing::kTestFrame);
        EXPECT_EQ(s.fill->color, c.green ? kGreen : kRed);
        EXPECT_NEAR(s.manager->actualDistance, c.distance - 25.0f, 1e-4f);
        // The field keeps the raw value while the slider clamps it: at 10 m actualDistance is -15
        // and the slider shows 0.
        EXPECT_NEAR(s.slider->value(), std::clamp(c.distance - 25.0f, 0.0f, 100.0f), 1e-4f);
        EXPECT_EQ(s.manager->gameOver, c.lost);
        EXPECT_EQ(s.gameOverPanel->activeSelf(), c.lost);
        EXPECT_EQ(s.reason->text, c.reason);
        EXPECT_FLOAT_EQ(rt.time.timeScale, c.lost ? 0.0f : 1.0f);
    }
}

TEST_F(Level1ManagerTest, ALostLevelFreezesItsClockAndAsksForOneAdvert) {
    VanLevel s = VanLevel::Build(runtime, 70.0f);
    StepFrames(3, 0.25f);
    EXPECT_FLOAT_EQ(s.manager->timer, 0.75f);
    // 130 m is 105 after the 25 m offset, past the losing limit of 100. The losing frame still
    // adds its 0.25 s, so the timer ends at 1.0 and not at 0.75.
    s.playerVan->transform().SetPosition({0.0f, 0.0f, -130.0f});
    StepFrames(1, 0.25f);
    EXPECT_TRUE(s.manager->gameOver);
    EXPECT_EQ(s.reason->text, "You lost him. Try and keep up!");
    // The rule no longer runs, so it cannot lose again; the advert request stays one.
    s.playerVan->transform().SetPosition({0.0f, 0.0f, -10.0f});
    // The loss set the time scale to 0. It is put back so that a timer still at 1.0 shows the
    // manager's own freeze and not just a stopped clock; the van at 10 m would likewise bring the
    // other reason if the rule still ran.
    runtime.time.timeScale = 1.0f;
    StepFrames(5, 0.25f);
    EXPECT_FLOAT_EQ(s.manager->timer, 1.0f) << "frozen at the loss";
    EXPECT_EQ(s.reason->text, "You lost him. Try and keep up!");
    // A direct second call logs the loss again, hence two entries, but runningAdvert is already
    // set and holds the advert to one.
    s.manager->GameOver();
    EXPECT_EQ(LogCount("Gameover"), 2u);
    EXPECT_EQ(LogCount("runningAd"), 1u);
    EXPECT_EQ(LogCount("Advert"), 1u);
    EXPECT_TRUE(s.manager->runningAdvert);
}

TEST_F(Level1ManagerTest, OnceTheYellowVanIsGoneNoDistanceIsMeasured) {
    VanLevel s = VanLevel::Build(runtime, 70.0f);
    StepFrames(1);
    runtime.Destroy(*s.yellowVan);
    StepFrames(1);
    // 500 m is far beyond the 125 m limit, so one more measurement would lose the level and change
    // the stored distance.
    s.playerVan->transform().SetPosition({0.0f, 0.0f, -500.0f});
    StepFrames(10);
    EXPECT_FALSE(s.manager->gameOver);
    EXPECT_FALSE(s.gameOverPanel->activeSelf());
    EXPECT_NEAR(s.manager->distance, 70.0f, 1e-4f) << "the last distance measured stays";
}

TEST_F(Level1ManagerTest, TheGamePanelComesOnAtTheFirstFrameAfterSevenSeconds) {
    VanLevel s = VanLevel::Build(runtime, 70.0f);
    // The reference turns false once its object is destroyed, which the raw pointer in VanLevel
    // cannot show.
    engine::Ref<GameObject> shot(s.cameraHotel);
    // 0.25 has an exact binary form, so 28 frames add up to 7 s without rounding. The panel is
    // still off there, which pins the comparison as strictly greater; frame 29 brings 7.25 s.
    StepFrames(28, 0.25f);  // exactly 7 s
    EXPECT_FALSE(s.gamePanel->activeSelf());
    EXPECT_TRUE(shot);
    StepFrames(1, 0.25f);
    EXPECT_TRUE(s.gamePanel->activeSelf());
    EXPECT_FALSE(shot) << "the opening shot is destroyed";
    // Further frames run with the opening shot already gone, so the manager has to cope with an
    // emptied reference.
    StepFrames(2, 0.25f);
    EXPECT_TRUE(s.gamePanel->activeSelf());
}

// Walks the stages from 0 to 4. The trigger call and the arrival flag drive the first steps;
// stages 3 and 4 are written straight into the statics, and a frame is stepped after each write so
// that the manager reacts to it.
TEST_F(Level1ManagerTest, StagesRunFromTheHotelToTheSecondParkingArea) {
    VanLevel s = VanLevel::Build(runtime, 70.0f);
    StepFrames(1);
    EXPECT_EQ(s.objective->text,
              "A van leaving the hotel has a familiar driver. Get In The Van and stay close.");
    // The van's arrival before the player is in his van moves nothing on.
    level().vanEnd = true;
    StepFrames(2);
    EXPECT_EQ(level().mission1Stage, 0);
    EXPECT_FALSE(s.parkArrow->activeSelf());

    // Takes effect at once, without a frame: text and stage are already changed. The arrival flag
    // raised earlier is still up, so the next frame goes from stage 1 to 2.
    s.manager->InVanTrigger();
    EXPECT_EQ(s.objective->text, "Stay close but not too close");
    EXPECT_EQ(level().mission1Stage, 1);
    StepFrames(1);
    EXPECT_EQ(level().mission1Stage, 2);
    EXPECT_EQ(s.objective->text, "Park the van at the area shown and enter the shipping yard.");
    EXPECT_TRUE(s.parkArrow->activeSelf());

    level().mission1Stage = 3;  // the first parking area
    StepFrames(1);
    EXPECT_EQ(s.objective->text,
              "Shoot the driver, take the money and drive the van back the hotel.");
    EXPECT_FALSE(s.parkArrow->activeSelf());
    EXPECT_TRUE(s.parkArrow2->activeSelf());
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f);

    level().mission1Stage = 4;  // the second
    StepFrames(1);
    EXPECT_EQ(s.objective->text, "Mission Complete");
    EXPECT_FALSE(s.parkArrow2->activeSelf());
    EXPECT_TRUE(s.completePanel->activeSelf());
    // Only the finished mission stops the clock; at stage 3 it was still running at 1.
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 0.0f);
    EXPECT_FALSE(s.gameOverPanel->activeSelf());
}

// The leftovers are written before Build because the statics outlive a manager. A stage of 4 that
// survived the start would complete the new level on its first frame, which the hidden completion
// panel rules out.
TEST_F(Level1ManagerTest, ANewLevelStartsCleanWhateverAnEarlierSceneLeft) {
    level().mission1Stage = 4;
    level().vanEnd = true;
    runtime.statics<MissionManager>().currentSelectdMission = "Race1";
    runtime.time.timeScale = 0.0f;
    VanLevel s = VanLevel::Build(runtime, 70.0f);
    StepFrames(1);
    EXPECT_EQ(level().mission1Stage, 0);
    EXPECT_FALSE(level().vanEnd);
    EXPECT_EQ(runtime.statics<MissionManager>().currentSelectdMission, "");
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 1.0f);
    EXPECT_FALSE(s.completePanel->activeSelf());
}

}  // namespace
}  // namespace game
