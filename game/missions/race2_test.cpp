/*
 * Tests Race2 on a small scene of panels, labels and a mission object with its finish as a child.
 * Accept activates and starts the race, and DriveToTheRoof steps the clock and then raises the
 * finish flag in place of the car's trigger contact. The tests follow a first start, the clock
 * readings against stored records, and a reset followed by a second run. Frame lengths are passed
 * in by hand, so the expected readings can be worked out exactly.
 */
#include "game/missions/race2.h"

#include "engine/storage/settings.h"
#include "engine/testing/runtime_fixture.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/text.h"
#include "game/missions/race_panels.h"
#include "game/state/saved_progress.h"

namespace game {
namespace {

using engine::GameObject;

constexpr float kFrame = 0.25f;  // sums of quarter seconds are exact

class Race2Test : public engine::testing::RuntimeFixture {
protected:
    GameObject& gamePanel = Object("GamePanel");
    GameObject& missionPanel = Object("MissionPanel");
    GameObject& playerControls = Object("PlayerControls");
    GameObject& vehicleControls = Object("VehicleControls");
    // Must stay declared before fade, because members are initialised in declaration order and
    // fade is built from this object; the same holds for missionObject and race.
    GameObject& finishPanel = Object("MissionFinishPanel");
    engine::CanvasGroup& fade = finishPanel.AddComponent<engine::CanvasGroup>();
    GameObject& missionObject = Object("Race2Mission");
    GameObject& finish = Object("Race2Finish");
    Race2& race = missionObject.AddComponent<Race2>();
    engine::Settings& settings = runtime.Get<engine::Settings>();
    engine::Text& header = Label("MissionHeader");
    engine::Text& task = Label("MissionText");
    engine::Text& clock = Label("Time");
    engine::Text& best = Label("BestTime");
    engine::Text& endTime = Label("EndTime");
    engine::Text& endBest = Label("EndBestTime");
    engine::Text& resultHeader = Label("ResultHeader");
    engine::Text& resultText = Label("ResultText");

    void SetUp() override {
        // Inactive until Accept, so that the component's Start belongs to the test and not to the
        // setup.
        missionObject.SetActive(false);
        finishPanel.SetActive(false);
        fade.SetAlpha(0.0f);
        // The finish has to be a direct child of the mission object, since those are the objects
        // Reset switches back on.
        finish.transform().SetParent(&missionObject.transform(), false);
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
    engine::Text& Label(const char* name) { return Object(name).AddComponent<engine::Text>(); }
    // StartMission runs before the component's Start here, and Start then calls it again. The
    // zero-length frame lets Start run without moving the clock.
    void Accept() {
        missionObject.SetActive(true);
        race.StartMission();
        StepFrames(1, 0.0f);  // the creation step of a first start
    }
    // For 10 s this steps 40 frames of 12.5 units, giving 500. The extra frame only finishes the
    // race: Update sees the flag and adds nothing to the clock, but the frame's length still feeds
    // the fade.
    void DriveToTheRoof(float seconds) {
        StepFrames(static_cast<int>(seconds / kFrame), kFrame);
        runtime.statics<Race2>().finished = true;
        StepFrames(1, kFrame);
    }
};

TEST_F(Race2Test, CreationStartsTheClockAndStoresNoRecord) {
    // Start has to clear this flag; otherwise the first Update would finish the race and
    // missionStarted would be false below.
    runtime.statics<Race2>().finished = true;  // left over from a run before a reload
    Accept();
    EXPECT_TRUE(Logged("On Start : Starting Multi Storey Race"));
    EXPECT_TRUE(race.missionStarted);
    EXPECT_FALSE(runtime.statics<Race2>().finished);
    EXPECT_FLOAT_EQ(settings.GetFloat(keys::kRace2Best), kNoRecordTime);
    EXPECT_EQ(best.text, "Best: --:--");
    EXPECT_EQ(header.text, "Carpark Race");
    EXPECT_EQ(task.text, "Get to the top!");
}

TEST_F(Race2Test, TheClockRunsFiftyUnitsASecondAndTheRecordComparesFullReadings) {
    struct Case {
        float seconds;
        float storedBest;
        float reading;
        const char* shown;
        const char* bestShown;
    };
    const Case cases[] = {
        {10.0f, kNoRecordTime, 500.0f, "08:20", "08:20"},
        // The display drops whole hours: 5000 units wrap to 23:20.
        {100.0f, kNoRecordTime, 5000.0f, "23:20", "23:20"},
        // 200 s read 10000, which cannot beat the no-record value.
        {200.0f, kNoRecordTime, 10000.0f, "46:40", "--:--"},
        {10.0f, 500.0f, 500.0f, "08:20", "08:20"},     // equal: kept
        {12.0f, 500.0f, 600.0f, "10:00", "08:20"},     // slower: kept
        {100.0f, 6000.0f, 5000.0f, "23:20", "23:20"},  // faster, past the wrap: replaced
    };
    for (const Case& c : cases) {
        // One component serves all cases. Reset also hides the mission object, so each Accept
        // activates it anew.
        race.Reset();
        settings.SetFloat(keys::kRace2Best, c.storedBest);
        // FinishRace adds to the alpha it finds, so it must begin at zero for the single-step
        // check below.
        fade.SetAlpha(0.0f);
        // The previous case left the game at half speed, which would halve the clock's reading.
        runtime.time.timeScale = 1.0f;
        Accept();
        DriveToTheRoof(c.seconds);

        EXPECT_FALSE(race.missionStarted);
        EXPECT_FLOAT_EQ(race.timer, c.reading) << c.seconds;
        EXPECT_TRUE(Logged("Race2 finished"));
        EXPECT_FLOAT_EQ(runtime.time.timeScale, 0.5f);
        EXPECT_TRUE(finishPanel.activeSelf());
        EXPECT_FALSE(gamePanel.activeSelf());
        EXPECT_FALSE(vehicleControls.activeSelf());
        EXPECT_EQ(endTime.text, std::string("Time: ") + c.shown);
        EXPECT_EQ(resultText.text, std::string("Race Time: ") + c.shown);
        EXPECT_EQ(endBest.text, std::string("Best: ") + c.bestShown) << c.seconds << " s";
        EXPECT_EQ(resultHeader.text, "Finished");
        EXPECT_EQ(resultHeader.color, kResultGreen);
        // One fade step over a 0.25 s frame: 0.2 * 0.25 = 0.05.
        EXPECT_NEAR(fade.alpha(), 0.2f * kFrame, 1e-6f);
    }
    // The last case beat its stored 6000 with 5000, so the lower value must be in the settings.
    EXPECT_FLOAT_EQ(settings.GetFloat(keys::kRace2Best), 5000.0f);
}

TEST_F(Race2Test, FinishedRaceStandsStillAndResetBringsTheFinishBack) {
    Accept();
    DriveToTheRoof(4.0f);
    // Stands in for RaceCarScript, which switches the finish off on contact.
    finish.SetActive(false);
    StepFrames(3, kFrame);
    EXPECT_FLOAT_EQ(race.timer, 200.0f) << "the clock stops at the finish";
    EXPECT_NEAR(fade.alpha(), 0.2f * kFrame, 1e-6f) << "the fade is raised once";

    race.Reset();
    EXPECT_FLOAT_EQ(race.timer, 0.0f);
    EXPECT_FALSE(runtime.statics<Race2>().finished);
    EXPECT_FALSE(missionObject.activeSelf());
    EXPECT_TRUE(finish.activeSelf());

    runtime.time.timeScale = 1.0f;  // as the mission manager sets it after a race
    // A marker text: Start, which writes this label, must not run again on the second activation.
    best.text = "unchanged";
    Accept();
    StepFrames(4, kFrame);
    // Four frames of 0.25 s make 1 s, or 50 units; Accept's own frame added none.
    EXPECT_FLOAT_EQ(race.timer, 50.0f);
    EXPECT_EQ(clock.text, "00:50");
    EXPECT_EQ(best.text, "unchanged") << "the start label keeps the best shown at the first start";
}

}  // namespace
}  // namespace game
