/*
 * Drives Input one frame at a time and checks what a game would read after each step. A test
 * typically picks a source (script, window or replay), queues events on it and then steps the
 * runtime, which is when the source is sampled; a read before the step would still see the
 * previous frame. Expected numbers follow from kTestFrame and the axis settings. The recording
 * tests also carry frames through the JSON functions and hand them malformed input.
 */
#include "engine/input/input.h"

#include <nlohmann/json.hpp>

#include "engine/input/input_record.h"
#include "engine/input/scripted_input.h"
#include "engine/input/window_input.h"
#include "engine/services/frame_services.h"
#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

using engine::Key;
using testing::kTestFrame;

class InputTest : public testing::RuntimeFixture {
protected:
    Input& input = runtime.Get<Input>();
};

// `seconds` is the time from touch to lift, and `canceled` swaps the last phase for Canceled. A
// zero duration still takes two frames, so that a tap shows both a Began and an Ended.
struct TouchCase {
    const char* name;
    Vector2 to;
    double seconds;
    bool canceled;
    std::vector<TouchPhase> phases;  // one per frame, then no touch
};

TEST_F(InputTest, ScriptedTouchesGoThroughTheirPhasesFrameByFrame) {
    using P = TouchPhase;
    const Vector2 from{100.0f, 200.0f};
    // The drag covers 60 px in 3 frames, so x reads 100, 120, 140 and 160. The lift takes a frame
    // of its own: a touch lasting 3 frames is seen in 4.
    const TouchCase cases[] = {
        {"drag", {160.0f, 200.0f}, 3 * kTestFrame, false, {P::Began, P::Moved, P::Moved, P::Ended}},
        {"hold", from, 3 * kTestFrame, false, {P::Began, P::Stationary, P::Stationary, P::Ended}},
        {"tap", from, 0.0, false, {P::Began, P::Ended}},
        {"cancel", from, kTestFrame, true, {P::Began, P::Canceled}},
    };
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case schedules its touch at 0.0 and expects Began on the next step, though earlier
        // cases have already stepped the runtime: script times count from the script's start, not
        // the runtime's.
        ScriptedInput& script = input.UseScript();
        script.Touch(7, from, c.to, 0.0, c.seconds, c.canceled);
        Vector2 last = from;
        for (TouchPhase expected : c.phases) {
            StepFrames(1);
            // Must be fatal, since GetTouch reads through at(), which throws when there is no
            // touch.
            ASSERT_EQ(input.touchCount(), 1);
            const Touch& touch = input.GetTouch(0);
            EXPECT_EQ(touch.fingerId, 7);
            EXPECT_EQ(touch.phase, expected);
            // Checked against the position seen in the previous pass, so a delta that skipped or
            // doubled a step shows up. In the first pass `last` is `from`, which demands a zero
            // delta from a touch beginning there.
            EXPECT_EQ(touch.deltaPosition, touch.position - last);
            last = touch.position;
        }
        EXPECT_EQ(last, c.to);  // it ends where it was going
        StepFrames(1);
        EXPECT_EQ(input.touchCount(), 0);
        EXPECT_TRUE(script.finished());
    }
}

TEST_F(InputTest, ScriptedTouchMovesAlongItsLineAndTwoFingersAreIndependent) {
    ScriptedInput& script = input.UseScript();
    script.Touch(0, {0.0f, 0.0f}, {90.0f, 30.0f}, 0.0, 3 * kTestFrame);
    // The second finger starts one frame later, so the second step finds finger 0 a third of the
    // way along, at 90 / 3 = 30 and 30 / 3 = 10, while finger 1 is just beginning.
    script.Tap({500.0f, 400.0f}, kTestFrame, 1);
    StepFrames(1);
    EXPECT_EQ(input.touchCount(), 1);
    StepFrames(1);
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_NEAR(input.GetTouch(0).position.x, 30.0f, 1e-3f);
    EXPECT_NEAR(input.GetTouch(0).position.y, 10.0f, 1e-3f);
    EXPECT_EQ(input.GetTouch(1).fingerId, 1);
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Began);
}

TEST_F(InputTest, KeysHaveDownHeldAndUpFramesAndDriveTheAxes) {
    ScriptedInput& script = input.UseScript();
    script.HoldKey(Key::W, 0.0, 0.5);
    // The third argument is a duration: W is down from 0 to 0.5 s and S from 0.25 to 0.75 s, which
    // gives a quarter second of overlap and then one of S alone.
    script.HoldKey(Key::S, 0.25, 0.5);
    StepFrames(1);
    EXPECT_TRUE(input.GetKeyDown(Key::W));
    EXPECT_TRUE(input.GetKey(Key::W));
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Vertical"), 1.0f);
    EXPECT_NEAR(input.GetAxis("Vertical"), 3.0f * kTestFrame, 1e-5f);  // sensitivity 3 per second
    StepFrames(1);
    EXPECT_FALSE(input.GetKeyDown(Key::W));
    EXPECT_TRUE(input.GetKey(Key::W));
    StepSeconds(0.25f);  // both held: they cancel, and the axis falls back at gravity 3
    EXPECT_TRUE(input.GetKey(Key::S));
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Vertical"), 0.0f);
    StepSeconds(0.25f);  // w let go, s alone: snaps through 0 towards -1
    // Either answer is right, because StepSeconds may stop on the release frame or after it.
    EXPECT_TRUE(input.GetKeyUp(Key::W) || !input.GetKey(Key::W));
    EXPECT_LT(input.GetAxis("Vertical"), 0.0f);
    EXPECT_FLOAT_EQ(input.GetAxisRaw("Vertical"), -1.0f);
    // S alone takes the axis to about -0.75 by 0.75 s, and gravity 3 needs a quarter second to
    // undo that, so it rests at 0 well before these steps end.
    StepSeconds(1.0f);
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 0.0f);
    EXPECT_FALSE(input.anyKey());
}

TEST_F(InputTest, VirtualAxesAddToKeysWithinLimitsAndMouseAxesFollowTheMouse) {
    ScriptedInput& script = input.UseScript();
    script.SetAxis("Horizontal", 0.5f, 0.0, 1.0);
    script.HoldKey(Key::D, 0.5, 2.0);
    script.MoveMouse({100.0f, 100.0f}, 0.0);
    script.MoveMouse({130.0f, 90.0f}, kTestFrame);
    StepFrames(1);
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 0.5f);
    StepFrames(1);
    // A value of 3 also shows that mouse axes escape the -1..1 limit. Y comes out negative because
    // going from 100 to 90 is a move down.
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 3.0f);  // 30 px at 0.1 per px
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse Y"), -1.0f);
    StepSeconds(1.0f);  // d held for half a second on top of the scripted 0.5
    // Half a second at 3 per second would bring the key alone to 1.5, so an exact 1 checks the
    // limit.
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), 1.0f);
    EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 0.0f);
    input.SetVirtualAxis("Horizontal", -0.25f);  // a joystick
    // D is held until 2.5 s and its value drains within a third of a second, by about 2.83 s;
    // these steps run just past 3 s.
    StepSeconds(2.0f);  // d let go long ago: only the joystick's value is left
    EXPECT_FLOAT_EQ(input.GetAxis("Horizontal"), -0.25f);
}

TEST_F(InputTest, LiveInputHoldsUntilChangedAndLiveFingersGoThroughTheirPhases) {
    ScriptedInput& script = input.UseScript();
    script.SetAxis("Vertical", 0.5f, 0.0, 10.0);
    script.SetLiveAxis("Vertical", -1.0f);  // wins over the timed entry
    script.LiveFingerDown(3, {900.0f, 400.0f});
    script.LiveFingerDown(4, {100.0f, 100.0f});
    script.LiveFingerUp(4);  // down and up before a frame: a tap
    StepFrames(1);
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), -1.0f);
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Began);
    script.LiveFingerMove(3, {950.0f, 400.0f});
    StepFrames(1);
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(input.GetTouch(0).deltaPosition, Vector2(50.0f, 0.0f));
    // Finger 4's lift, queued before the first frame, was held back so that Began could be seen;
    // it comes out now, in the same frame as finger 3's move.
    EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Ended);
    StepFrames(1);
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_TRUE(script.liveFingerDown(3));
    script.LiveFingerUp(3);
    script.ClearLiveAxes();
    StepFrames(1);
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(input.GetTouch(0).position, Vector2(950.0f, 400.0f));
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 0.5f);  // the timed entry again
    StepFrames(1);
    EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(InputTest, ThousandsOfOneFrameEntriesKeepOnlyWhatIsStillToCome) {
    // A bot feeding one frame of input at a time: finished entries are let go, and the
    // ones still to come still apply.
    ScriptedInput& script = input.UseScript();
    script.HoldKey(Key::W, 0.0, 1000.0);
    for (int i = 0; i < 5000; ++i) {
        // The next sample lies one frame after the clock, except before the first step, when it is
        // at 0. Starting a microsecond early keeps rounding from pushing the start past that
        // sample, and with a length of one frame the entry ends just before the sample that
        // follows.
        const double next =
            (i == 0 ? 0.0 : script.clock() + kTestFrame) - 1e-6;  // the frame about to be sampled
        // The sign flips each time, so an entry that outlived its frame or failed to start would
        // show as a wrong value at once.
        script.SetAxis("Horizontal", i % 2 ? 1.0f : -1.0f, next, kTestFrame);
        StepFrames(1);
        ASSERT_FLOAT_EQ(input.GetAxis("Horizontal"), i % 2 ? 1.0f : -1.0f);
        ASSERT_TRUE(input.GetKey(Key::W));
    }
    EXPECT_FALSE(script.finished());
}

TEST_F(InputTest, UnknownAxesWarnOnceAndReadAsNothing) {
    // Two reads, one warning expected. The log text is matched, so rewording the message breaks
    // this test.
    EXPECT_EQ(input.GetAxis("Fire1"), 0.0f);
    EXPECT_EQ(input.GetAxis("Fire1"), 0.0f);
    EXPECT_EQ(LogCount("unknown axis \"Fire1\""), 1u);
}

TEST(InputNamesTest, EveryKeyAndPadControlReadsBackFromItsNameInEitherCase) {
    // Walks the enums by number, so a control added and counted without a name that reads back
    // fails here with no edit to the test.
    for (int k = 0; k < engine::kKeyCount; ++k) {
        const auto key = static_cast<engine::Key>(k);
        EXPECT_EQ(engine::KeyFromName(engine::KeyName(key)), key) << engine::KeyName(key);
    }
    for (int b = 0; b < engine::kPadButtonCount; ++b) {
        const auto button = static_cast<engine::PadButton>(b);
        EXPECT_EQ(engine::PadButtonFromName(engine::PadButtonName(button)), button);
    }
    for (int a = 0; a < engine::kPadAxisCount; ++a) {
        const auto axis = static_cast<engine::PadAxis>(a);
        EXPECT_EQ(engine::PadAxisFromName(engine::PadAxisName(axis)), axis);
    }
    EXPECT_EQ(engine::KeyFromName("W"), engine::Key::W);
    EXPECT_EQ(engine::KeyFromName("Left Shift"), engine::Key::LeftShift);
    EXPECT_EQ(engine::KeyFromName("F12"), engine::Key::F12);
    for (const char* unknown : {"f13", "jump", "", "left  shift", "ß"})
        EXPECT_FALSE(engine::KeyFromName(unknown)) << unknown;
}

// Everything a game component can read from Input in one frame.
std::string Observe(Input& input) {
    nlohmann::json seen = InputFrameToJson(input.frame());
    seen.erase("deltaTime");
    // These values are not in the frame itself. Input builds the key-driven ones up over time, so
    // a match at one frame also depends on the frames before it. Objects are dumped in key order,
    // so equal state gives equal text.
    for (const char* axis : {"Horizontal", "Vertical", "Mouse X", "Mouse Y"})
        seen[axis] = input.GetAxis(axis);
    seen["escapeDown"] = input.GetKeyDown(Key::Escape);
    seen["clicked"] = input.GetMouseButtonUp(engine::MouseButton::Left);
    return seen.dump();
}

TEST_F(InputTest, ARecordedRunReplaysToTheSameInputThroughItsJson) {
    ScriptedInput& script = input.UseScript();
    ASSERT_EQ(script.AddFromJson(nlohmann::json::parse(R"([
        {"key": "w", "at": 0, "seconds": 0.4}, {"key": "escape", "at": 0.2, "seconds": 0.05},
        {"axis": "Horizontal", "value": -0.7, "at": 0.1, "seconds": 0.3},
        {"touch": 3, "from": [10, 20], "to": [300, 40], "at": 0.05, "seconds": 0.3},
        {"tap": [640, 360], "at": 0.3},
        {"mouse": [5, 5], "at": 0}, {"mouse": [25, 0], "at": 0.2},
        {"mouseButton": 0, "at": 0.1, "seconds": 0.1},
        {"acceleration": [0.3, -0.2, -0.9], "at": 0.15}, {"screen": [1920, 1080], "at": 0.25}])")),
              "");
    // Started before the first step so that frame 0 is kept too; key-driven axes build on earlier
    // frames, and a recording begun later could replay to other values.
    input.StartRecording();
    std::vector<std::string> original;
    for (int i = 0; i < 40; ++i) {
        StepFrames(1);
        original.push_back(Observe(input));
    }
    const std::string file = InputRecordingToJson(input.StopRecording()).dump();

    // A second runtime with its own services, so the replay has to get its input from the recorded
    // frames and not from state left by the first run.
    Runtime replayRun;
    engine::CreateFrameServices(replayRun);
    std::vector<InputFrame> frames;
    std::string error;
    ASSERT_TRUE(InputRecordingFromJson(nlohmann::json::parse(file), frames, error)) << error;
    ASSERT_EQ(frames.size(), 40u);
    Input& replayed = replayRun.Get<Input>();
    replayed.Replay(std::move(frames));
    for (int i = 0; i < 40; ++i) {
        replayRun.Step(kTestFrame);
        EXPECT_EQ(Observe(replayed), original[static_cast<size_t>(i)]) << "frame " << i;
    }
    EXPECT_TRUE(replayed.replayFinished());
    // One step past the recording: the touches are gone, but the screen keeps the last recorded
    // size and does not fall back to the default 1280.
    replayRun.Step(kTestFrame);
    EXPECT_EQ(replayed.touchCount(), 0);
    EXPECT_EQ(replayed.screenWidth(), 1920);
}

TEST_F(InputTest, MalformedInputIsRefusedWithItsPathAndAddsNothing) {
    struct Case {
        const char* json;
        const char* error;
    };
    // The errors are matched as substrings, so the start of a reason is enough. Indices count from
    // 0: /1/touches/0 is the first touch of the second frame.
    const Case frames[] = {
        {R"([{}, {"touches": [{"phase": "Hover"}]}])", "/1/touches/0/phase: must be Began"},
        {R"([{"keysHeld": ["jump"]}])", "/0/keysHeld/0: is not a key name"},
        {R"([{"padHeld": ["south", "jump"]}])", "/0/padHeld/1: is not a gamepad button name"},
        {R"([{"padAxes": {"left y": 1.5}}])", "/0/padAxes/left y: must be a number from -1 to 1"},
        {R"([{"padAxes": {"wheel": 0}}])", "/0/padAxes/wheel: is not a gamepad axis"},
        {R"([{"mouseHeld": 300}])", "/0/mouseHeld: must be a button bit mask"},
        {R"([{"wheel": 1}])", "/0/wheel: is not a field of an input frame"},
        {R"({"frames": []})", "a recording must be an array"},
    };
    for (const Case& c : frames) {
        // The output holds one frame beforehand. The first case lists two, the first of them good,
        // so a reader that stored frames as it went would change the size.
        std::vector<InputFrame> read(1);
        std::string error;
        EXPECT_FALSE(InputRecordingFromJson(nlohmann::json::parse(c.json), read, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(read.size(), 1u);
    }
    // Script entries are accepted or refused as a batch: the bad second one must keep the good
    // first one out.
    ScriptedInput script;
    const std::string error = script.AddFromJson(
        nlohmann::json::parse(R"([{"key": "w", "seconds": 1}, {"touch": 1, "at": 0}])"));
    EXPECT_EQ(error, "/1: \"from\" is missing");
    EXPECT_TRUE(script.finished());  // the good first entry was not added either
    EXPECT_EQ(script.AddFromJson(nlohmann::json::parse(R"([{"key": "jump"}])")),
              "/0: unknown key name \"jump\"");
    EXPECT_EQ(script.AddFromJson(nlohmann::json::parse(R"([{"padButton": "a"}])")),
              "/0: unknown gamepad button \"a\"");
    EXPECT_EQ(script.AddFromJson(nlohmann::json::parse(R"([{"padAxis": "left y", "value": 2}])")),
              "/0: \"value\" of a gamepad axis must be -1 to 1");
}

TEST_F(InputTest, WindowEventsWithinOneFrameAreNotLost) {
    WindowInput& window = input.window();
    window.ScreenSize(800, 600);
    // Press and release both arrive before a frame is sampled. The window source has to spread
    // them over two frames, down in the first and up in the second, or a quick tap would vanish
    // from a snapshot that held just the end state.
    window.KeyDown(Key::Space);
    window.KeyUp(Key::Space);
    window.MouseButton(0, true);
    window.MouseButton(0, false);
    window.FingerDown(4, {10.0f, 10.0f});
    window.FingerUp(4, {12.0f, 10.0f});
    StepFrames(1);
    EXPECT_EQ(input.screenWidth(), 800);
    EXPECT_TRUE(input.GetKeyDown(Key::Space));
    EXPECT_TRUE(input.GetMouseButtonDown(engine::MouseButton::Left));
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
    StepFrames(1);
    EXPECT_TRUE(input.GetKeyUp(Key::Space));
    EXPECT_FALSE(input.GetKey(Key::Space));
    EXPECT_TRUE(input.GetMouseButtonUp(engine::MouseButton::Left));
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(input.GetTouch(0).position, Vector2(12.0f, 10.0f));
    StepFrames(1);
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_FALSE(input.GetKeyUp(Key::Space));

    window.KeyDown(Key::A);
    window.FingerDown(1, {0.0f, 0.0f});
    StepFrames(1);
    // Keys come up as usual, but the finger is Canceled instead of Ended, so that losing focus is
    // not taken for a finished tap.
    window.ReleaseAll();  // focus lost
    StepFrames(1);
    EXPECT_TRUE(input.GetKeyUp(Key::A));
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Canceled);
}

TEST_F(InputTest, TheLeftMouseButtonReadsAsOneMoreFinger) {
    ScriptedInput& script = input.UseScript();
    script.Tap({5.0f, 5.0f}, 0.0, 2);  // a real finger at the same time keeps its own id
    script.MoveMouse({50.0f, 60.0f}, 0.0);
    script.HoldMouseButton(0, 0.0, 3 * kTestFrame);
    script.MoveMouse({80.0f, 60.0f}, kTestFrame);
    struct Expected {
        TouchPhase phase;
        Vector2 position, delta;
    };
    // The pointer jumps from its default 0, 0 to 50, 60 in the first frame, yet Began must carry
    // no delta. Held for 3 frames, the button gives 4 frames of touch, with Ended in the one where
    // it comes up.
    const Expected frames[] = {{TouchPhase::Began, {50, 60}, {0, 0}},
                               {TouchPhase::Moved, {80, 60}, {30, 0}},
                               {TouchPhase::Stationary, {80, 60}, {0, 0}},
                               {TouchPhase::Ended, {80, 60}, {0, 0}}};
    for (const Expected& e : frames) {
        StepFrames(1);
        // Must be fatal, as the lines below dereference the optional.
        ASSERT_TRUE(input.mouseTouch());
        EXPECT_EQ(input.mouseTouch()->fingerId, Input::kMouseFinger);
        EXPECT_EQ(input.mouseTouch()->phase, e.phase);
        EXPECT_EQ(input.mouseTouch()->position, e.position);
        EXPECT_EQ(input.mouseTouch()->deltaPosition, e.delta);
    }
    EXPECT_EQ(input.touchCount(), 0);  // the tap's finger came and went on its own
    StepFrames(1);
    EXPECT_FALSE(input.mouseTouch());
}

}  // namespace
}  // namespace engine
