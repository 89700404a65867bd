/*
 * Plays the three timed races in a scene built in code and checks what the screen shows and what
 * is stored. The fixture wires a race component to its panels and labels, and the tests act as
 * mission manager and driven vehicle: they accept the mission, write waypoints and the finish into
 * the race's class-wide fields, and step frames. The race acts on those fields in its own update,
 * so a write takes effect on the next stepped frame. The typed cases run once per race and take
 * their numbers from its kMember, which one plain test pins to literal values.
 */
#include "game/missions/timed_race.h"

#include "engine/services/frame_services.h"
#include "engine/storage/settings.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/text.h"
#include "game/missions/race1.h"
#include "game/missions/race3.h"
#include "game/missions/race4.h"
#include "game/missions/race_panels.h"

namespace game {
namespace {

using engine::GameObject;

// Frames of a quarter second: sums of them are exact, so a countdown lands on 0 exactly.
constexpr float kFrame = 0.25f;

// A race's panels, labels and mission object (inactive, with a waypoint and the finish as
// children), built in code as the city has them.
template <class Race>
class TimedRaceTest : public engine::testing::RuntimeFixture {
protected:
    // These references are bound in declaration order, so an object has to stand above the
    // component added to it: finishPanel above fade, missionObject above race.
    GameObject& gamePanel = Object("GamePanel");
    GameObject& missionPanel = Object("MissionPanel");
    GameObject& playerControls = Object("PlayerControls");
    GameObject& vehicleControls = Object("VehicleControls");
    GameObject& finishPanel = Object("MissionFinishPanel");
    engine::CanvasGroup& fade = finishPanel.AddComponent<engine::CanvasGroup>();
    GameObject& missionObject = Object("RaceMission");
    GameObject& waypoint = Object("Waypoint");
    GameObject& finish = Object("Finish");
    Race& race = missionObject.AddComponent<Race>();
    engine::Settings& settings = runtime.Get<engine::Settings>();

    engine::Text& header = Label("MissionHeader");
    engine::Text& task = Label("MissionText");
    engine::Text& clock = Label("Time");
    engine::Text& best = Label("BestTime");
    // The preset texts let a test tell a label the race left alone from one it wrote.
    engine::Text& endTime = Label("EndTime", "scene's time");
    engine::Text& endBest = Label("EndBestTime", "scene's best");
    engine::Text& resultHeader = Label("ResultHeader");
    engine::Text& resultText = Label("ResultText", "scene's text");

    void SetUp() override {
        // The mission object goes inactive before any frame is stepped, so the creation step waits
        // for the first Accept.
        missionObject.SetActive(false);
        finishPanel.SetActive(false);
        fade.SetAlpha(0.0f);
        waypoint.transform().SetParent(&missionObject.transform(), false);
        finish.transform().SetParent(&missionObject.transform(), false);
        // The player, its health, the main camera and the game-over panel and texts stay unset, so
        // these tests also show that a race runs without them.
        race.gamePanel = gamePanel;
        race.missionPanel = missionPanel;
        race.playerControlsPanel = playerControls;
        race.vehicleControlsPanel = vehicleControls;
        race.missionFinishPanel = finishPanel;
        race.missionHeader = header;
        race.missionText = task;
        race.time = clock;
        race.bestTime = best;
        race.endTime = endTime;
        race.endBestTime = endBest;
        race.missionCompleteHeader = resultHeader;
        race.missionCompleteText = resultText;
    }

    engine::Text& Label(const char* name, const char* text = "") {
        auto& label = Object(name).AddComponent<engine::Text>();
        label.text = text;
        return label;
    }
    auto& shared() { return runtime.statics<Race>(); }
    const TimedRaceMember& member() const { return Race::kMember; }
    std::string_view key() const { return Race::kMember.bestTimeKey; }

    // What the mission manager does on accept: show the object and start the race. The
    // frame after it (of no game time) runs the creation step of a first start.
    void Accept() {
        missionObject.SetActive(true);
        race.StartMission();
        // A frame of zero length takes nothing off the clock, so a Run that follows starts from
        // the full countdown.
        StepFrames(1, 0.0f);
    }
    // What the driven vehicle does at a waypoint.
    void TakeWaypoint() {
        // Neither value is clamped: a waypoint taken beyond the total still adds its 5 s and moves
        // the count below 0.
        shared().timer += 5.0f;
        shared().waypointCount -= 1.0f;
    }
    void TakeAllWaypoints() {
        for (int i = 0; i < static_cast<int>(member().waypointTotal); ++i) TakeWaypoint();
    }
    // Counts whole frames, dropping a remainder: 6 s is 24 frames. These are seconds of game time
    // only at a time scale of 1, and a race that ends leaves the scale at 0.5.
    void Run(float seconds) { StepFrames(static_cast<int>(seconds / kFrame), kFrame); }
};

using TimedRaces = ::testing::Types<Race1, Race3, Race4>;
TYPED_TEST_SUITE(TimedRaceTest, TimedRaces);

TYPED_TEST(TimedRaceTest, CreationSetsTheClockTheCountAndTheNoRecordBest) {
    // Left over from a run the scene was reloaded in before its reset.
    this->shared().finished = true;
    this->Accept();

    const TimedRaceMember& m = this->member();
    EXPECT_FLOAT_EQ(this->shared().timer, m.countdown);
    EXPECT_FLOAT_EQ(this->shared().waypointCount, m.waypointTotal);
    EXPECT_FALSE(this->shared().finished);
    EXPECT_TRUE(this->race.missionStarted)
        << "a finish from before the reload does not end this run";
    // With nothing stored, the key reads back as kNoRecordTime after the start, and the label
    // shows dashes in place of a time.
    EXPECT_FLOAT_EQ(this->settings.GetFloat(this->key()), kNoRecordTime);
    EXPECT_EQ(this->best.text, "Best: --:--");
    EXPECT_EQ(this->header.text, m.header);
    EXPECT_EQ(this->task.text, "Get all waypoints");
    // Race4 has an empty start log, so there is no line to look for.
    if (!m.startLog.empty()) {
        EXPECT_TRUE(this->Logged(m.startLog));
    }
    EXPECT_FALSE(this->Logged("is not set")) << "no player or health stops nothing";
}

TEST(TimedRaceMembers, TheTableOfTheThreeRaces) {
    EXPECT_EQ(Race1::kMember.countdown, 15.0f);
    EXPECT_EQ(Race3::kMember.countdown, 10.0f);
    EXPECT_EQ(Race4::kMember.countdown, 10.0f);
    EXPECT_EQ(Race1::kMember.waypointTotal, 13.0f);
    EXPECT_EQ(Race3::kMember.waypointTotal, 12.0f);
    EXPECT_EQ(Race4::kMember.waypointTotal, 13.0f);
    EXPECT_TRUE(Race4::kMember.startLog.empty());
    // Before a race's component is created its class holds a count of its own.
    engine::Runtime runtime;
    engine::CreateFrameServices(runtime);
    // The start values need not match the totals: Race1 holds 10 against a total of 13, Race4 12
    // against 13, and only Race3 agrees at 12. The creation step has to replace them before the
    // count can decide a win.
    EXPECT_EQ(runtime.statics<Race1>().waypointCount, 10.0f);
    EXPECT_EQ(runtime.statics<Race3>().waypointCount, 12.0f);
    EXPECT_EQ(runtime.statics<Race4>().waypointCount, 12.0f);
    runtime.statics<Race3>().timer = 4.0f;
    EXPECT_EQ(runtime.statics<Race4>().timer, 0.0f) << "each race keeps fields of its own";
}

TYPED_TEST(TimedRaceTest, StoredBestShownAtTheStart) {
    this->settings.SetFloat(this->key(), 75.4f);
    this->Accept();
    // 75.4 s is one minute and 15.4 s, and the display drops the fraction.
    EXPECT_EQ(this->best.text, "Best: 01:15");
    EXPECT_FLOAT_EQ(this->settings.GetFloat(this->key()), 75.4f);
}

TYPED_TEST(TimedRaceTest, CountdownReachingExactlyZeroTimesOut) {
    const float countdown = this->member().countdown;
    this->Accept();
    // Stops one frame short of the end: 59 frames or 14.75 s for Race1, 39 frames or 9.75 s for
    // the other two.
    this->Run(countdown - kFrame);
    EXPECT_TRUE(this->race.missionStarted);
    EXPECT_EQ(this->clock.text, "00:00") << "0.25 s left shows as 00:00";
    EXPECT_FLOAT_EQ(this->shared().timer, kFrame);

    this->StepFrames(1, kFrame);
    EXPECT_FLOAT_EQ(this->shared().timer, 0.0f);
    EXPECT_FALSE(this->race.missionStarted);
    EXPECT_EQ(this->clock.text, "00:00");
    EXPECT_EQ(this->clock.color, kResultRed);
    // This header lasts for the time-out frame only. The next frame brings up the panel and writes
    // a different one, which the following test checks.
    EXPECT_EQ(this->resultHeader.text, "Time Up. Must Go Faster. Try Again");
    EXPECT_FLOAT_EQ(this->runtime.time.timeScale, 0.5f);
    EXPECT_FALSE(this->finishPanel.activeSelf()) << "the panel comes up on the next frame";
}

TYPED_TEST(TimedRaceTest, TimeOutShowsItsPanelEveryFrameUntilReset) {
    this->Accept();
    this->Run(this->member().countdown);
    ASSERT_FALSE(this->race.missionStarted);

    for (int frame = 1; frame <= 3; ++frame) {
        // Both are disturbed before each frame, so the checks below pass only if the race writes
        // them again every time.
        this->resultHeader.text = "changed";
        this->gamePanel.SetActive(true);
        this->StepFrames(1, kFrame);
        EXPECT_EQ(this->resultHeader.text, "Time Up. To Slow!");
        EXPECT_EQ(this->resultHeader.color, kResultRed);
        EXPECT_TRUE(this->finishPanel.activeSelf());
        EXPECT_FALSE(this->gamePanel.activeSelf());
        EXPECT_FALSE(this->missionPanel.activeSelf());
        EXPECT_FALSE(this->playerControls.activeSelf());
        EXPECT_FALSE(this->vehicleControls.activeSelf());
        // Game time runs at half speed now: 0.2 x 0.125 per frame.
        EXPECT_NEAR(this->fade.alpha(), frame * 0.2f * kFrame * 0.5f, 1e-6f);
    }
    // Only the header is set: the rest keeps what it showed before.
    EXPECT_EQ(this->endTime.text, "scene's time");
    EXPECT_EQ(this->endBest.text, "scene's best");
    EXPECT_EQ(this->resultText.text, "scene's text");
    EXPECT_FLOAT_EQ(this->settings.GetFloat(this->key()), kNoRecordTime);

    this->race.Reset();
    // Read after the reset, so the comparison covers only the frames that follow, whatever the
    // reset itself does to the fade.
    const float alpha = this->fade.alpha();
    this->StepFrames(3, kFrame);
    EXPECT_FLOAT_EQ(this->fade.alpha(), alpha) << "a reset race is off the screen";
}

TYPED_TEST(TimedRaceTest, EachWaypointAllowsFiveSecondsMore) {
    for (int taken : {0, 1, 4}) {
        // Each case begins from a reset race, because the one before it ended timed out. With 0, 1
        // and 4 waypoints Race1 is allowed 15, 20 and 35 s.
        this->race.Reset();
        this->Accept();
        for (int k = 0; k < taken; ++k) this->TakeWaypoint();
        const float allowed = this->member().countdown + 5.0f * static_cast<float>(taken);
        this->Run(allowed - kFrame);
        EXPECT_TRUE(this->race.missionStarted) << taken << " waypoints";
        this->StepFrames(1, kFrame);
        EXPECT_FALSE(this->race.missionStarted) << taken << " waypoints";
        // The frame in which the clock runs out still counts toward the race time.
        EXPECT_FLOAT_EQ(this->race.raceTime, allowed);
        // The time-out halved the time scale. Left at 0.5, the next case's frames would take only
        // 0.125 s each off the clock and it would not run out when expected.
        this->runtime.time.timeScale = 1.0f;
    }
}

TYPED_TEST(TimedRaceTest, FinishWithEveryWaypointIsAWinAndKeepsTheBest) {
    struct Case {
        float extraWaypoints;  // taken beyond the total: the count ends below 0
        float storedBest;
        float expectedBest;
    };
    // The race time is 6 s in every case.
    const Case cases[] = {
        {0.0f, kNoRecordTime, 6.0f},
        {2.0f, kNoRecordTime, 6.0f},
        {0.0f, 5.0f, 5.0f},
        {0.0f, 7.0f, 6.0f},
    };
    for (const Case& c : cases) {
        this->race.Reset();
        this->settings.SetFloat(this->key(), c.storedBest);
        // Cleared by hand because every case expects the alpha of a single raise from 0.
        this->fade.SetAlpha(0.0f);
        this->Accept();
        this->TakeAllWaypoints();
        // Two extra waypoints end the count at -2, so a win has to accept any count of 0 or less,
        // not just 0.
        for (int k = 0; k < static_cast<int>(c.extraWaypoints); ++k) this->TakeWaypoint();
        this->Run(6.0f);
        this->shared().finished = true;
        // The frame that handles the finish adds nothing to the race time: 24 frames give 6.0 s,
        // and the stored best is 6.0, not 6.25.
        this->StepFrames(1, kFrame);

        EXPECT_FALSE(this->race.missionStarted);
        EXPECT_TRUE(this->Logged(this->member().finishLog));
        EXPECT_FLOAT_EQ(this->runtime.time.timeScale, 0.5f);
        EXPECT_TRUE(this->finishPanel.activeSelf());
        EXPECT_FALSE(this->vehicleControls.activeSelf());
        EXPECT_EQ(this->resultHeader.text, "Finished");
        EXPECT_EQ(this->resultHeader.color, kResultGreen);
        EXPECT_EQ(this->resultText.text, "Race Time: 00:06");
        EXPECT_EQ(this->endTime.text, "Time: 00:06");
        // The lower time stays: a stored 5 s is kept, while 7 s and the no-record value both give
        // way to 6 s.
        EXPECT_FLOAT_EQ(this->settings.GetFloat(this->key()), c.expectedBest) << c.storedBest;
        EXPECT_EQ(this->endBest.text, "Best: " + TimeDisplay(c.expectedBest));
        // The finish frame still ran at full speed.
        EXPECT_NEAR(this->fade.alpha(), 0.2f * kFrame, 1e-6f);

        // Over: nothing more happens until the reset.
        this->resultHeader.text = "kept";
        this->StepFrames(2, kFrame);
        EXPECT_EQ(this->resultHeader.text, "kept");
        EXPECT_NEAR(this->fade.alpha(), 0.2f * kFrame, 1e-6f) << "the fade is raised once";
        this->runtime.time.timeScale = 1.0f;
    }
}

TYPED_TEST(TimedRaceTest, FinishWithAWaypointMissedIsAFailedRace) {
    this->Accept();
    this->TakeAllWaypoints();
    // Only the count goes back up, to 1. The clock keeps all the added time, so the 4 s run
    // reaches the finish long before a time-out.
    this->shared().waypointCount += 1.0f;  // one left out
    this->Run(4.0f);
    this->shared().finished = true;
    this->StepFrames(1, kFrame);
    EXPECT_EQ(this->resultHeader.text, "Failed Race");
    EXPECT_EQ(this->resultHeader.color, kResultRed);
    EXPECT_EQ(this->resultText.text, "Did not get all waypoints!");
    EXPECT_EQ(this->endTime.text, "Time: --:--");
    EXPECT_EQ(this->endBest.text, "Best: --:--");
    EXPECT_FLOAT_EQ(this->settings.GetFloat(this->key()), kNoRecordTime) << "nothing is stored";
}

TYPED_TEST(TimedRaceTest, EveryWaypointTakenButTheClockRanOutFirstIsALoss) {
    this->Accept();
    this->TakeAllWaypoints();
    // The whole allowance is used up: 15 + 13 x 5 = 80 s for Race1, 70 s for Race3 and 75 s for
    // Race4. The count is 0 by then, yet the time-out decides the result.
    this->Run(this->member().countdown + 5.0f * this->member().waypointTotal);
    ASSERT_FALSE(this->race.missionStarted);
    this->StepFrames(1, kFrame);
    // The finish reached after the time-out stops the panel where it is.
    this->shared().finished = true;
    this->StepFrames(2, kFrame);
    EXPECT_EQ(this->resultHeader.text, "Time Up. To Slow!");
    EXPECT_FLOAT_EQ(this->settings.GetFloat(this->key()), kNoRecordTime);
}

TYPED_TEST(TimedRaceTest, ResetBringsBackTheWaypointsAndTheNextStartRunsAgain) {
    this->Accept();
    // One second of racing gives the reset a race time other than 0 to clear.
    this->StepFrames(4, kFrame);
    this->waypoint.SetActive(false);
    this->finish.SetActive(false);
    this->TakeWaypoint();
    this->shared().finished = true;
    this->StepFrames(1, kFrame);

    this->race.Reset();
    EXPECT_FALSE(this->missionObject.activeSelf());
    EXPECT_TRUE(this->waypoint.activeSelf());
    EXPECT_TRUE(this->finish.activeSelf());
    EXPECT_FALSE(this->shared().finished);
    EXPECT_FLOAT_EQ(this->shared().timer, this->member().countdown);
    EXPECT_FLOAT_EQ(this->shared().waypointCount, this->member().waypointTotal);
    EXPECT_FLOAT_EQ(this->race.raceTime, 0.0f);
    EXPECT_TRUE(this->Logged("Advert"));

    // A second start runs only StartMission: the creation step does not run again.
    this->runtime.time.timeScale = 1.0f;  // as the mission manager sets it after a race
    // The creation step writes this label, so a marker text that survives the second start shows
    // that the step did not run. Such a start therefore depends on Reset for its clock and count.
    this->best.text = "unchanged";
    this->Accept();
    this->StepFrames(2, kFrame);
    EXPECT_TRUE(this->race.missionStarted);
    EXPECT_EQ(this->best.text, "unchanged");
    EXPECT_FLOAT_EQ(this->race.raceTime, 2 * kFrame);
}

}  // namespace
}  // namespace game
