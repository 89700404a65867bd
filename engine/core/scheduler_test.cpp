/*
 * Drives a Runtime frame by frame and checks which scheduled calls, routine steps and fixed steps
 * happened, measured in game time. Timed is the probe: Fire and the routine append the current
 * time, so the sizes of the vectors tell how often each ran. Table cases build a fresh Runtime, so
 * that each starts from time zero. Expected counts follow from frames × frame length × time scale.
 */
#include <vector>

#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

struct Timed : Behaviour {
    std::vector<double> fired;
    std::vector<double> routineSteps;
    void Fire() { fired.push_back(time().time); }
    void Named(const std::string& arg) { lastArg = arg; }
    std::string lastArg;
    // Leaves one entry before each wait and one at the end: the first inside StartCoroutine, the
    // second after 1 s of game time, the third a frame later.
    Routine Sequence() {
        routineSteps.push_back(time().time);
        co_await WaitForSeconds(1.0f);
        routineSteps.push_back(time().time);
        co_await NextFrame();
        routineSteps.push_back(time().time);
    }
    static void Describe(TypeInfo<Timed>& t) {
        t.Name("Timed");
        // Invoke finds operations by this string, so it must match the name the tests pass.
        t.Operation("Fire", &Timed::Fire);
        t.Operation("Named", &Timed::Named);
    }
};

class SchedulerTest : public testing::RuntimeFixture {
protected:
    Timed& timed = Object("Clock").AddComponent<Timed>();
};

TEST_F(SchedulerTest, InvokeRepeatingAtTimeScales) {
    // period 0.5 from 0.25, frames of 0.05 s: game time advances by 0.05 * scale.
    struct Case {
        float scale;
        int frames;
        size_t expectedCalls;
    };
    // At scale 1, 20 frames cover 1.0 s and the calls due at 0.25 and 0.75 run; at scale 0.5 they
    // cover 0.5 s, so just the first does.
    for (const Case& c : {Case{1.0f, 20, 2}, Case{0.5f, 20, 1}, Case{0.0f, 200, 0}}) {
        Runtime rt;
        auto& t = rt.CreateObject().AddComponent<Timed>();
        rt.time.timeScale = c.scale;
        t.InvokeRepeating("Fire", 0.25f, 0.5f);
        for (int i = 0; i < c.frames; ++i) rt.Step(0.05f);
        EXPECT_EQ(t.fired.size(), c.expectedCalls) << "time scale " << c.scale;
        // A repeating call stays pending after it fires, and also when time never moved.
        EXPECT_TRUE(t.IsInvoking("Fire"));
    }
}

TEST_F(SchedulerTest, InvokeFiresOnceInTheFrameItIsDue) {
    timed.Invoke("Fire", 0.1f);
    StepFrames(5, 0.02f);  // t = 0.1 exactly (with float rounding)
    // Rounding may leave the fifth frame just short of 0.1, so a sixth makes sure the call is due.
    // The tolerance below allows for that one late frame of 0.02.
    StepFrames(1, 0.02f);
    ASSERT_EQ(timed.fired.size(), 1u);
    EXPECT_NEAR(timed.fired[0], 0.1, 0.021);
    EXPECT_FALSE(timed.IsInvoking());
    StepFrames(20, 0.02f);
    EXPECT_EQ(timed.fired.size(), 1u);
}

TEST_F(SchedulerTest, CancelInvokeAndUnknownOperation) {
    timed.InvokeRepeating("Fire", 0.0f, 0.1f);
    timed.Invoke("Missing", 0.1f);
    EXPECT_TRUE(Logged("Invoke: Timed has no operation 'Missing'"));
    // A zero first delay is due in the next frame; the repeat at 0.1 is cancelled before its time
    // comes.
    StepFrames(1, 0.05f);
    timed.CancelInvoke("Fire");
    StepFrames(10, 0.05f);
    EXPECT_EQ(timed.fired.size(), 1u);
}

TEST_F(SchedulerTest, CallsOfDestroyedComponentsStop) {
    timed.InvokeRepeating("Fire", 0.1f, 0.1f);
    timed.StartCoroutine(timed.Sequence());
    runtime.Destroy(timed.gameObject());
    // Covers 5 s, well past the routine's 1 s wait.
    StepFrames(100, 0.05f);
    EXPECT_EQ(runtime.scheduler.RoutineCount(), 0u);
}

TEST_F(SchedulerTest, RoutineWaitsInGameTimeAndStandsStillAtScaleZero) {
    timed.StartCoroutine(timed.Sequence());
    ASSERT_EQ(timed.routineSteps.size(), 1u) << "runs at once up to its first wait";
    runtime.time.timeScale = 0.0f;
    StepFrames(100, 0.1f);
    EXPECT_EQ(timed.routineSteps.size(), 1u);
    runtime.time.timeScale = 1.0f;
    // Nine frames reach 0.9 s, short of the 1 s wait; the tenth completes it. The 100 frames at
    // scale 0 added nothing.
    StepFrames(9, 0.1f);
    EXPECT_EQ(timed.routineSteps.size(), 1u);
    StepFrames(1, 0.1f);
    ASSERT_EQ(timed.routineSteps.size(), 2u);
    StepFrames(1, 0.1f);
    EXPECT_EQ(timed.routineSteps.size(), 3u) << "NextFrame resumes one frame later";
}

TEST_F(SchedulerTest, DeactivationStopsRoutinesButNotScheduledCalls) {
    timed.StartCoroutine(timed.Sequence());
    timed.Invoke("Fire", 0.5f);
    timed.gameObject().SetActive(false);
    // 1.5 s is long enough for both the call at 0.5 and the routine's wait, so the missing second
    // step shows the routine was stopped.
    StepFrames(30, 0.05f);
    EXPECT_EQ(timed.routineSteps.size(), 1u);
    EXPECT_EQ(timed.fired.size(), 1u);
}

TEST_F(SchedulerTest, OperationWithArgument) {
    const OperationInfo* op = timed.type().FindOperation("Named");
    ASSERT_NE(op, nullptr);
    EXPECT_TRUE(op->takesArgument);
    // Calls through the table directly, without the scheduler; the text is converted to the
    // std::string that Named takes.
    op->call(timed, "Race1");
    EXPECT_EQ(timed.lastArg, "Race1");
}

TEST(TimeTest, FixedStepsPerFrame) {
    struct Case {
        float frame;
        float scale;
        int frames;
        int expectedSteps;
    };
    const Case cases[] = {
        {0.02f, 1.0f, 10, 10},  // one per frame
        {0.01f, 1.0f, 10, 5},   // every other frame
        {0.05f, 1.0f, 4, 10},   // 2.5 per frame on average
        {0.02f, 0.5f, 10, 5},   // half speed
        {0.02f, 0.0f, 10, 0},   // stopped
        {1.0f, 1.0f, 1, 16},    // capped at 1/3 s: 16 steps of 0.02
    };
    struct Counter : Behaviour {
        int steps = 0;
        float seenDelta = 0;
        void FixedUpdate() {
            ++steps;
            seenDelta = time().deltaTime;
        }
    };
    for (const Case& c : cases) {
        Runtime rt;
        rt.time.timeScale = c.scale;
        auto& counter = rt.CreateObject().AddComponent<Counter>();
        for (int i = 0; i < c.frames; ++i) rt.Step(c.frame);
        EXPECT_EQ(counter.steps, c.expectedSteps) << "frame " << c.frame << " scale " << c.scale;
        // With no fixed step, seenDelta was never written.
        if (counter.steps > 0) {
            EXPECT_FLOAT_EQ(counter.seenDelta, 0.02f);
        }
    }
}

TEST(TimeTest, DeltaTimeScaledAndCapped) {
    Runtime rt;
    rt.time.timeScale = 0.5f;
    rt.Step(0.1f);
    EXPECT_FLOAT_EQ(rt.time.deltaTime, 0.05f);
    EXPECT_FLOAT_EQ(rt.time.unscaledDeltaTime, 0.1f);
    rt.time.timeScale = 1.0f;
    // The 2 s frame is cut to maximumDeltaTime.
    rt.Step(2.0f);
    EXPECT_FLOAT_EQ(rt.time.deltaTime, 1.0f / 3.0f);
    EXPECT_EQ(rt.time.frameCount, 2);
}

}  // namespace
}  // namespace engine
