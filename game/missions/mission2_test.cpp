/*
 * Drives Mission2 through real runtime frames and checks its start, clock, ending, record,
 * sighting updates and reset. Mission2World builds the scene and wires the mission, and its Start
 * activates the mission object and steps one frame. Tests with a single scenario share the
 * fixture's world, while the table-driven ones build a new runtime and world per case, because the
 * creation step under test runs once per mission object. Frame lengths are passed explicitly where
 * the clock matters, so expected times can be added up by hand.
 */
#include "game/missions/mission2.h"

#include <string>

#include "engine/services/frame_services.h"
#include "engine/storage/settings.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/text.h"
#include "game/characters/done_last_player_sighting.h"
#include "game/characters/done_player_health.h"
#include "game/state/saved_progress.h"

namespace game {
namespace {

using engine::GameObject;

// The player on foot, the shared sighting record, the panels and labels, and the mission
// object, inactive until Start() activates it and steps the frame that creates it.
struct Mission2World {
    // Must stay the first member: the references below are initialised in declaration order, and
    // each calls Make, which uses rt.
    engine::Runtime& rt;
    // The second argument is the tag, which is what the mission's creation step searches for.
    GameObject& player = Make("Player", "Player");
    DonePlayerHealth& health = player.AddComponent<DonePlayerHealth>();
    DoneLastPlayerSighting& sighting =
        Make("LastPlayerSighting").AddComponent<DoneLastPlayerSighting>();
    GameObject& gamePanel = Make("GamePanel");
    GameObject& missionPanel = Make("MissionPanel");
    GameObject& playerControls = Make("PlayerControls");
    GameObject& vehicleControls = Make("VehicleControls");
    GameObject& resultPanel = Make("MissionFailedPanel");
    GameObject& missionObject = Make("Mission2Mission");
    Mission2& mission = missionObject.AddComponent<Mission2>();

    // Wires what the mission expects from the scene. The mission's player and playerHealth are
    // left unset on purpose, since its creation step has to find them itself.
    explicit Mission2World(engine::Runtime& runtime) : rt(runtime) {
        missionObject.SetActive(false);
        resultPanel.SetActive(false);
        // From zero, the alpha read after the ending is exactly what that step added.
        resultPanel.AddComponent<engine::CanvasGroup>().SetAlpha(0.0f);
        player.transform().SetPosition({12, 0, 34});
        Mission2& m = mission;
        m.lastPlayerSighting = sighting;
        m.gamePanel = gamePanel;
        m.gameOverPanel = resultPanel;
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
    }
    // The single step both creates the mission and runs its first Update, so the clock already
    // holds dt when this returns.
    void Start(float dt = engine::testing::kTestFrame) {
        missionObject.SetActive(true);
        rt.Step(dt);
    }
    // The key is spelled out instead of taken from the constant, so a changed constant, which
    // would orphan records already stored, fails here.
    float storedBest() { return rt.Get<engine::Settings>().GetFloat("Mission2Best"); }
    static const std::string& text(const engine::Ref<engine::Text>& label) { return label->text; }

private:
    // Objects are untagged by default, so the tag search can find only the player.
    GameObject& Make(const std::string& name, const char* tag = "Untagged") {
        GameObject& o = rt.CreateObject(name);
        o.tag = tag;
        return o;
    }
    engine::Text& Label(const std::string& name) { return Make(name).AddComponent<engine::Text>(); }
};

class Mission2Test : public engine::testing::RuntimeFixture {
protected:
    Mission2World w{runtime};
};

TEST_F(Mission2Test, CreationStepStartsTheMissionAndKeepsAStoredRecord) {
    struct Case {
        bool stored;
        float afterStart;
        const char* label;
    };
    // Without a record the start stores 0, shown as 00:00. A stored 95 s must survive as 1 x 60 +
    // 35, shown as 01:35.
    for (const Case& c : {Case{false, 0, "Best: 00:00"}, Case{true, 95, "Best: 01:35"}}) {
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        Mission2World world(rt);
        // Has to come before Start, which checks for the key and fills the label from it.
        if (c.stored) rt.Get<engine::Settings>().SetFloat("Mission2Best", 95.0f);
        world.Start();
        EXPECT_TRUE(rt.log.Contains("On Start : Starting Mission 2 Most Wanted"));
        EXPECT_FLOAT_EQ(world.storedBest(), c.afterStart);
        EXPECT_EQ(world.text(world.mission.bestTime), c.label);
        EXPECT_TRUE(world.mission.missionStarted);
        EXPECT_EQ(world.text(world.mission.missionHeader), "Cops Most Wanted");
        EXPECT_EQ(world.text(world.mission.missionText), "kill or be killed!!");
        EXPECT_EQ(world.mission.playerHealth.get(), &world.health);
    }
}

// A shot that leaves exactly 0 kills the player (he falls, the police patrol): the run must
// end there too, or nothing would ever end it.
TEST_F(Mission2Test, HealthAboveZeroKeepsTheClockRunningAndLandingOnZeroEndsIt) {
    // This step counts 0.25 s, and the three below bring the clock to 4 x 0.25 = 1 s.
    w.Start(0.25f);
    // A fraction below 1 but above 0 still counts as alive, so a check that rounds health down to
    // a whole number would fail here.
    w.health.health = 0.5f;
    StepFrames(3, 0.25f);
    EXPECT_TRUE(w.mission.missionStarted);
    EXPECT_FLOAT_EQ(w.mission.timer, 1.0f);
    EXPECT_EQ(w.text(w.mission.time), "00:01");

    w.health.health = 0.0f;
    StepFrames(1, 0.25f);
    EXPECT_FALSE(w.mission.missionStarted);
    EXPECT_FLOAT_EQ(w.mission.timer, 1.0f) << "the step that ends it adds no time";
    EXPECT_FLOAT_EQ(runtime.time.timeScale, 0.5f);
    EXPECT_TRUE(w.resultPanel.activeSelf());
    // All four were active during the run, so finding them inactive shows that the ending hid
    // them.
    for (GameObject* panel :
         {&w.gamePanel, &w.missionPanel, &w.playerControls, &w.vehicleControls}) {
        EXPECT_FALSE(panel->activeSelf()) << panel->name;
    }
    EXPECT_EQ(w.text(w.mission.missionCompleteHeader), "Mission Over");
    EXPECT_EQ(w.mission.missionCompleteHeader->color, engine::Color(0, 1, 0, 1));
    EXPECT_EQ(w.text(w.mission.missionCompleteText), "You Lasted: 00:01");
    EXPECT_EQ(w.text(w.mission.endTime), "This Time: 00:01");
    EXPECT_EQ(w.text(w.mission.endBestTime), "Best Time: 00:01");
    const float alpha = w.resultPanel.GetComponent<engine::CanvasGroup>()->alpha();
    EXPECT_FLOAT_EQ(alpha, 0.2f * 0.25f);
    StepFrames(2, 0.25f);
    EXPECT_FLOAT_EQ(w.resultPanel.GetComponent<engine::CanvasGroup>()->alpha(), alpha)
        << "faded in once";
}

TEST_F(Mission2Test, RecordKeepsOnlyAStrictlyLongerTime) {
    struct Case {
        float lasted;
        float kept;
    };
    // 0.25 s frames add up exactly.
    for (const Case& c : {Case{60, 60}, Case{60.25f, 60.25f}, Case{30, 60}}) {
        SCOPED_TRACE(c.lasted);
        engine::Runtime rt;
        engine::CreateFrameServices(rt);
        Mission2World world(rt);
        rt.Get<engine::Settings>().SetFloat("Mission2Best", 60.0f);
        world.Start(0.25f);
        // Overwrites the 0.25 s counted by Start. For 60.25 the clock is set to 60, the next step
        // brings it to 60.25, and the dying step adds nothing.
        world.mission.timer = c.lasted - 0.25f;
        rt.Step(0.25f);
        // Below zero, as when a shot takes more health than was left; the exact zero has its own
        // test.
        world.health.health = -1.0f;
        rt.Step(0.25f);
        EXPECT_FLOAT_EQ(world.storedBest(), c.kept);
        EXPECT_EQ(world.text(world.mission.endBestTime), "Best Time: " + TimeDisplay(c.kept));
        EXPECT_EQ(world.text(world.mission.missionCompleteText),
                  "You Lasted: " + TimeDisplay(c.lasted));
    }
}

TEST_F(Mission2Test, RecordStandsOnTheCharacterWhileHeDrivesAndInTheStepHeDies) {
    // The mission must start before the car exists, while the tag still names the character.
    w.Start();
    // Driving: the character is parked out of sight and the car carries the tag.
    GameObject& car = Object("Car");
    car.tag = "Player";
    car.transform().SetPosition({80, 0, 80});
    w.player.tag = "Untagged";
    w.player.transform().SetPosition({0, -10, 0});
    StepFrames(1);
    // The record follows the character's parked position at height -10, not the tagged car at (80,
    // 0, 80).
    EXPECT_TRUE(engine::ApproximatelyEqual(w.sighting.position, {0, -10, 0}));

    // He moves and dies before the same step, so the new position is recorded only if the mission
    // copies it ahead of its health check.
    w.player.transform().SetPosition({5, 0, 6});
    w.health.health = -20.0f;
    StepFrames(1);
    EXPECT_FALSE(w.mission.missionStarted);
    EXPECT_TRUE(engine::ApproximatelyEqual(w.sighting.position, {5, 0, 6}));
}

TEST_F(Mission2Test, ResetEndsTheRunAndPutsTheObjectAway) {
    w.Start();
    // Raised by hand, so that finding it false afterwards proves Reset cleared it. The clock is
    // likewise above zero after the first frame.
    runtime.statics<Mission2>().finished = true;
    w.mission.Reset();
    EXPECT_FALSE(w.mission.missionStarted);
    EXPECT_FLOAT_EQ(w.mission.timer, 0.0f);
    EXPECT_FALSE(runtime.statics<Mission2>().finished);
    EXPECT_FALSE(w.missionObject.activeSelf());
    EXPECT_TRUE(Logged("Advert"));
}

}  // namespace
}  // namespace game
