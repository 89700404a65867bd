/*
 * Runs small animator controllers, mostly written as JSON in the tests, and checks poses, states,
 * parameters and callbacks against values worked out by hand. The fixture builds a character whose
 * child objects bear the bone names used in the clips, so a clip's angle can be read back from a
 * bone's local rotation. A typical test parses a controller, attaches it to the character, sets
 * parameters and then steps the runtime, since states and poses move on only with frames. Small
 * behaviours on the same object record what the animation callbacks deliver or change the pose
 * after it. Log counts check that bad names are reported once.
 */
#include "engine/animation/animator.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation/animation.h"
#include "engine/physics/rigidbody.h"
#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

using testing::kTestFrame;

// A parse error is reported as a failed expectation together with the parser's message, and the
// test carries on with whatever controller came back.
std::shared_ptr<const AnimatorController> Controller(std::string_view json) {
    auto parsed = AnimatorController::Parse(json, "test.json", "test");
    EXPECT_TRUE(parsed.error.empty()) << parsed.error;
    return parsed.controller;
}

// Measuring from 0 the short way round gives a signed angle: 350 degrees reads as -10, so a value
// just below zero does not show up near 360.
float YawOf(const Quaternion& q) {
    return DeltaAngle(0.0f, EulerAngles(q).y);
}
float PitchOf(const Quaternion& q) {
    return DeltaAngle(0.0f, EulerAngles(q).x);
}

// A character root with a small skeleton: hips > spine > rShldr > rForeArm > rHand.
class AnimatorTest : public testing::RuntimeFixture {
protected:
    // Members are initialised in the order they are declared, and each bone takes the one above it
    // as its parent. Reordering these lines would pass a reference that is not yet bound.
    GameObject& root = Object("Character");
    GameObject& hips = Child(root, "hips", {0, 1, 0});
    GameObject& spine = Child(hips, "spine", {0, 0.2f, 0});
    GameObject& shoulder = Child(spine, "rShldr", {0.2f, 0.3f, 0});
    GameObject& forearm = Child(shoulder, "rForeArm", {0, -0.3f, 0.02f});
    GameObject& hand = Child(forearm, "rHand", {0, -0.3f, 0});

    GameObject& Child(GameObject& parent, std::string name, Vector3 position) {
        GameObject& child = Object(std::move(name));
        // The parent is set before the local position, so the position given is the offset from
        // the parent and not a place in the world.
        child.transform().SetParent(&parent.transform(), false);
        child.transform().SetLocalPosition(position);
        return child;
    }
    // Adds a new Animator to the character at each call, so a test calls it once. The controller
    // is handed over directly, without a lookup by name in the content.
    Animator& Animate(std::string_view json) {
        Animator& animator = root.AddComponent<Animator>();
        animator.SetController(Controller(json));
        return animator;
    }
};

TEST(AnimatorHashTest, IsTheCrc32OfTheName) {
    // This is the published check value of CRC-32. It lies above the int32 range, so the expected
    // hash is the same 32 bits read as a negative number; 2542070653 below likewise becomes
    // -1752896643.
    EXPECT_EQ(Animator::StringToHash("123456789"), static_cast<int32_t>(0xCBF43926u));
    EXPECT_EQ(Animator::StringToHash("Dead"), 1293411866);
    EXPECT_EQ(Animator::StringToHash("Base Layer.Dying"), static_cast<int32_t>(2542070653u));
    EXPECT_EQ(Animator::StringToHash(""), 0);
}

constexpr const char* kParameters = R"({
  "parameters": [{"name": "Forward", "type": "float"}, {"name": "Count", "type": "int", "default": 2},
                 {"name": "Aim", "type": "bool"}, {"name": "Go", "type": "trigger"}],
  "layers": [{"name": "Base Layer", "states": [{"name": "Idle"}]}]
})";

// Values are written by name and read by hash, or the other way round, which shows that both forms
// reach the same parameter. Count reads 2 before anything has set it, from its default in the
// JSON.
TEST_F(AnimatorTest, ParametersByNameAndIdWithDefaults) {
    Animator& animator = Animate(kParameters);
    EXPECT_EQ(animator.GetInteger("Count"), 2);
    animator.SetFloat(Animator::StringToHash("Forward"), 0.5f);
    EXPECT_FLOAT_EQ(animator.GetFloat("Forward"), 0.5f);
    animator.SetInteger("Count", 3);
    EXPECT_EQ(animator.GetInteger(Animator::StringToHash("Count")), 3);
    animator.SetBool("Aim", true);
    EXPECT_TRUE(animator.GetBool("Aim"));
    animator.SetTrigger("Go");
    // No frame is stepped between setting and reading, so no transition has had a chance to
    // consume the trigger.
    EXPECT_TRUE(animator.IsTriggerSet("Go"));
    animator.ResetTrigger("Go");
    EXPECT_FALSE(animator.IsTriggerSet("Go"));
}

// Six calls on Speed in the loop and one more on the second animator must leave a single line in
// the log. Reading Forward as a bool gives false and leaves its float value alone.
TEST_F(AnimatorTest, UnknownOrMistypedParameterWarnsOnceAndReadsZero) {
    Animator& animator = Animate(kParameters);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(animator.GetFloat("Speed"), 0.0f);
        animator.SetFloat("Speed", 2.0f);
        EXPECT_FALSE(animator.GetBool("Forward"));
    }
    // A second animator of the same controller adds no second line.
    Animator& other = Object("Other").AddComponent<Animator>();
    // The same text is parsed again into a separate controller object, so the warning cannot be
    // limited per object; what the two share is the name they were parsed with.
    other.SetController(Controller(kParameters));
    EXPECT_EQ(other.GetFloat("Speed"), 0.0f);
    EXPECT_EQ(LogCount("no parameter \"Speed\""), 1u);
    EXPECT_EQ(LogCount("parameter \"Forward\" is a float, not a bool"), 1u);
    EXPECT_FLOAT_EQ(animator.GetFloat("Forward"), 0.0f);
}

TEST_F(AnimatorTest, DampedSetFloatApproachesTargetIndependentOfFrameRate) {
    Animator& animator = Animate(kParameters);
    auto valueAfter = [&](float seconds, float dt) {
        animator.SetFloat("Forward", 0.0f);
        // Rounding matters because 0.1 / (1/30) may come out just under 3, and truncation would
        // then lose a whole step.
        const int steps = static_cast<int>(std::lround(seconds / dt));
        for (int i = 0; i < steps; ++i) animator.SetFloat("Forward", 1.0f, 0.1f, dt);
        return animator.GetFloat("Forward");
    };
    // The same 0.1 seconds are covered in 3 large steps and then in 12 small ones. Moving by a
    // fixed fraction per call would leave the two far apart.
    const float at30 = valueAfter(0.1f, 1.0f / 30.0f);
    const float at120 = valueAfter(0.1f, 1.0f / 120.0f);
    EXPECT_GT(at120, 0.3f);
    EXPECT_LT(at120, 0.9f);
    EXPECT_NEAR(at30, at120, 0.03f);
    // Fifty steps of 0.02 cover ten times the damping time, enough to come within 0.01 of the
    // target.
    EXPECT_NEAR(valueAfter(1.0f, 0.02f), 1.0f, 0.01f);
    // No time passing moves nothing.
    animator.SetFloat("Forward", 0.25f);
    animator.SetFloat("Forward", 1.0f, 0.1f, 0.0f);
    EXPECT_FLOAT_EQ(animator.GetFloat("Forward"), 0.25f);
}

// Idle and Wave hold a constant yaw of 0 and 90, so the yaw tells which one is playing. Fall
// pitches from 0 to 80 over one second without looping, so its pitch also tells the time. The
// transitions have duration 0, so no blend blurs these readings.
constexpr const char* kStates = R"({
  "parameters": [{"name": "Go", "type": "trigger"}, {"name": "Dead", "type": "bool"}],
  "clips": [
    {"name": "IdleClip", "length": 1, "loop": true, "bones": {"spine": {"rotation": [[0, [0, 0, 0]]]}}},
    {"name": "WaveClip", "length": 1, "loop": true, "bones": {"spine": {"rotation": [[0, [0, 90, 0]]]}}},
    {"name": "FallClip", "length": 1, "bones": {"spine": {"rotation": [[0, [0, 0, 0]], [1, [80, 0, 0]]]}}}
  ],
  "layers": [{"name": "Base Layer", "defaultState": "Idle",
    "states": [{"name": "Idle", "motion": "IdleClip"}, {"name": "Wave", "motion": "WaveClip"},
               {"name": "Fall", "motion": "FallClip"}],
    "transitions": [
      {"from": "Idle", "to": "Wave", "conditions": [{"parameter": "Go", "mode": "trigger"}], "duration": 0},
      {"from": "Wave", "to": "Idle", "conditions": [{"parameter": "Go", "mode": "trigger"}], "duration": 0},
      {"from": "any", "to": "Fall", "conditions": [{"parameter": "Dead", "mode": "if"}], "duration": 0}
    ]}]
})";

TEST_F(AnimatorTest, TriggerFiresOneTransitionAndIsConsumed) {
    Animator& animator = Animate(kStates);
    StepFrames(2);
    animator.SetTrigger("Go");
    // Wave leads back to Idle on the same trigger, so one that outlived its first transition could
    // send the state back during these frames.
    StepFrames(5);
    EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("Wave"));
    EXPECT_FALSE(animator.IsTriggerSet("Go"));
    EXPECT_NEAR(YawOf(spine.transform().localRotation()), 90.0f, 1e-3f);
}

TEST_F(AnimatorTest, AnyStateTransitionDoesNotRestartItsDestination) {
    Animator& animator = Animate(kStates);
    animator.SetBool("Dead", true);
    // Dead stays true throughout, so the any-state condition holds on each frame. If Fall
    // restarted each time, its normalized time would stay near 0; instead half a second gives
    // about 0.5, and a pitch of 0.5 * 80 = 40.
    StepSeconds(0.5f);
    const AnimatorStateInfo info = animator.GetCurrentStateInfo(0);
    EXPECT_TRUE(info.IsName("Base Layer.Fall"));
    EXPECT_EQ(info.fullPathHash, Animator::StringToHash("Base Layer.Fall"));
    EXPECT_NEAR(info.normalizedTime, 0.5f, 0.05f);
    EXPECT_NEAR(PitchOf(spine.transform().localRotation()), 40.0f, 5.0f);
}

TEST_F(AnimatorTest, ConditionsOnEachParameterType) {
    struct Case {
        const char* type;
        const char* mode;
        float threshold;
        float value;  // the float or int value, or 0/1 for a bool
        bool fires;
    };
    // The comparisons are strict: a value equal to the threshold fires neither greater nor less.
    // The bool modes take no account of the threshold.
    const Case cases[] = {
        {"float", "greater", 0.5f, 0.6f, true},
        {"float", "greater", 0.5f, 0.5f, false},
        {"float", "less", 0.5f, 0.4f, true},
        {"float", "less", 0.5f, 0.5f, false},
        {"int", "equals", 2, 2, true},
        {"int", "equals", 2, 3, false},
        {"int", "notEqual", 2, 3, true},
        {"int", "notEqual", 2, 2, false},
        {"int", "greater", 1, 2, true},
        {"bool", "if", 0, 1, true},
        {"bool", "if", 0, 0, false},
        {"bool", "ifNot", 0, 0, true},
        {"bool", "ifNot", 0, 1, false},
    };
    for (const Case& c : cases) {
        // Doubled braces are literal braces to fmt. An int threshold is cast first, so the JSON
        // holds a whole number for an int parameter. State A is listed first and no default is
        // named, so the machine starts there.
        const std::string json = fmt::format(R"({{
          "parameters": [{{"name": "P", "type": "{}"}}],
          "layers": [{{"name": "Base Layer", "states": [{{"name": "A"}}, {{"name": "B"}}],
            "transitions": [{{"from": "A", "to": "B", "duration": 0,
              "conditions": [{{"parameter": "P", "mode": "{}", "threshold": {}}}]}}]}}]
        }})",
                                             c.type, c.mode,
                                             std::string(c.type) == "int"
                                                 ? fmt::format("{}", static_cast<int>(c.threshold))
                                                 : fmt::format("{}", c.threshold));
        // Each case gets its own object and animator, so no state or parameter value carries over
        // from the case before.
        GameObject& object = Object("Subject");
        Animator& animator = object.AddComponent<Animator>();
        animator.SetController(Controller(json));
        if (std::string(c.type) == "float") animator.SetFloat("P", c.value);
        if (std::string(c.type) == "int") animator.SetInteger("P", static_cast<int>(c.value));
        if (std::string(c.type) == "bool") animator.SetBool("P", c.value != 0.0f);
        StepFrames(1);
        EXPECT_EQ(animator.GetCurrentStateInfo(0).IsName("B"), c.fires)
            << c.type << " " << c.mode << " " << c.threshold << " with " << c.value;
    }
}

TEST_F(AnimatorTest, ExitTimeWaitsForTheSourceStateAndItsNextLoop) {
    Animator& animator = Animate(R"({
      "parameters": [{"name": "Ready", "type": "bool"}],
      "clips": [{"name": "Once", "length": 1}, {"name": "Cycle", "length": 1, "loop": true}],
      "layers": [{"name": "Base Layer", "states": [{"name": "Intro", "motion": "Once"},
          {"name": "Loop", "motion": "Cycle"}, {"name": "Done"}],
        "transitions": [
          {"from": "Intro", "to": "Loop", "exitTime": 0.9, "duration": 0},
          {"from": "Loop", "to": "Done", "exitTime": 0.5, "duration": 0,
           "conditions": [{"parameter": "Ready", "mode": "if"}]}]}]
    })");
    // Intro lasts one second and may leave at 0.9, so it is still current at 0.85 and gone at
    // 0.95. That puts Loop at about 0.05 when the next phase begins.
    StepSeconds(0.85f);
    EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("Intro"));
    StepSeconds(0.1f);
    EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("Loop"));
    // Ready after this loop's exit point: the transition waits for the next loop's.
    StepSeconds(0.7f);
    animator.SetBool("Ready", true);
    // Loop was at about 0.75 when Ready was set, past its exit point at 0.5. These steps take it
    // to about 1.35, short of the next exit point at 1.5, and the 0.3 seconds that follow take it
    // past that.
    StepSeconds(0.6f);
    EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("Loop"));
    StepSeconds(0.3f);
    EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("Done"));
}

// The fade comes from the transition's duration in seconds, not from a CrossFade call.
TEST_F(AnimatorTest, CrossFadeBlendsTheTwoStates) {
    Animator& animator = Animate(R"({
      "parameters": [{"name": "Go", "type": "bool"}],
      "clips": [{"name": "Front", "bones": {"spine": {"rotation": [[0, [0, 0, 0]]]}}},
                {"name": "Side", "bones": {"spine": {"rotation": [[0, [0, 80, 0]]]}}}],
      "layers": [{"name": "Base Layer", "states": [{"name": "A", "motion": "Front"}, {"name": "B", "motion": "Side"}],
        "transitions": [{"from": "A", "to": "B", "duration": 0.5, "conditions": [{"parameter": "Go", "mode": "if"}]}]}]
    })");
    animator.SetBool("Go", true);
    // One frame lets the condition start the transition, and 0.25 of its 0.5 seconds then gives
    // half of 80 degrees. The yaw moves about 2.7 degrees per frame, so the tolerance of 3 allows
    // for being one frame off.
    StepFrames(1);
    StepSeconds(0.25f);
    EXPECT_TRUE(animator.IsInTransition(0));
    EXPECT_NEAR(YawOf(spine.transform().localRotation()), 40.0f, 3.0f);
    StepSeconds(0.3f);
    EXPECT_FALSE(animator.IsInTransition(0));
    EXPECT_TRUE(animator.GetCurrentStateInfo(0).IsName("B"));
    EXPECT_NEAR(YawOf(spine.transform().localRotation()), 80.0f, 1e-3f);
}

TEST_F(AnimatorTest, PlayJumpsToAStateOnTheLayerThatHasIt) {
    Animator& animator = Animate(kStates);
    // Layer -1 leaves it to the animator to find the layer that has the state.
    animator.Play("Fall", -1, 0.5f);
    StepFrames(1);
    const AnimatorStateInfo info = animator.GetCurrentStateInfo(0);
    EXPECT_EQ(info.shortNameHash, Animator::StringToHash("Fall"));
    // The frame that carries out Play also advances the state. The clip is one second long, so a
    // frame's seconds add directly to the normalized time.
    EXPECT_NEAR(info.normalizedTime, 0.5f + kTestFrame, 1e-4f);
    animator.Play("Nowhere");
    animator.Play("Nowhere");
    EXPECT_EQ(LogCount("no state"), 1u);
}

// Both layers key the spine but only the base layer keys the hips, which separates mixing a bone
// from leaving it alone.
constexpr const char* kLayers = R"({
  "clips": [{"name": "Stand", "bones": {"spine": {"rotation": [[0, [0, 0, 0]]]}, "hips": {"rotation": [[0, [0, 10, 0]]]}}},
            {"name": "Twist", "bones": {"spine": {"rotation": [[0, [0, 60, 0]]]}}}],
  "layers": [{"name": "Base Layer", "states": [{"name": "Idle", "motion": "Stand"}]},
             {"name": "Upper", "weight": 0, "states": [{"name": "Twist", "motion": "Twist"}]}]
})";

TEST_F(AnimatorTest, LayerWeightMixesTheLayerOverTheOnesBelow) {
    Animator& animator = Animate(kLayers);
    struct Case {
        float weight;
        float spineYaw;
    };
    // The spine goes from 0 towards 60, so weight 0.5 gives 30. A weight of 2 is held to 1, which
    // the read-back after the loop confirms.
    for (const Case c :
         {Case{0.0f, 0.0f}, Case{0.5f, 30.0f}, Case{1.0f, 60.0f}, Case{2.0f, 60.0f}}) {
        animator.SetLayerWeight(1, c.weight);
        StepFrames(1);
        EXPECT_NEAR(YawOf(spine.transform().localRotation()), c.spineYaw, 0.5f)
            << "weight " << c.weight;
        // The layer keys only the spine: the hips keep the base layer's pose.
        EXPECT_NEAR(YawOf(hips.transform().localRotation()), 10.0f, 0.01f);
    }
    EXPECT_FLOAT_EQ(animator.GetLayerWeight(1), 1.0f);
    EXPECT_EQ(animator.GetLayerIndex("Upper"), 1);
}

TEST_F(AnimatorTest, DisabledAnimatorLeavesThePoseAndStopsTime) {
    Animator& animator = Animate(kStates);
    animator.SetBool("Dead", true);
    StepSeconds(0.5f);
    // The rotation is copied here, so the later comparison is with the pose at the moment of
    // disabling.
    const Quaternion frozen = spine.transform().localRotation();
    const float time = animator.GetCurrentStateInfo(0).normalizedTime;
    animator.SetEnabled(false);
    StepSeconds(0.5f);
    EXPECT_TRUE(
        ApproximatelyEqual(EulerAngles(spine.transform().localRotation()), EulerAngles(frozen)));
    EXPECT_FLOAT_EQ(animator.GetCurrentStateInfo(0).normalizedTime, time);
    animator.SetEnabled(true);
    StepFrames(1);
    // Enabling resumes the state where it stopped, at about 0.5. A restart would read about one
    // frame, well below the saved time.
    EXPECT_GT(animator.GetCurrentStateInfo(0).normalizedTime, time);
}

TEST_F(AnimatorTest, BonesThatHoldStillKeepTheirPoseVersion) {
    // Physics re-reads a body part whose pose version rose: a bone the clip holds still must
    // not look moved, one it turns must.
    Animate(R"({
      "clips": [{"name": "Look", "length": 1, "loop": true,
                 "bones": {"hips": {"rotation": [[0, [0, 10, 0]]], "position": [[0, [0, 1, 0]]]},
                           "spine": {"rotation": [[0, [0, 0, 0]], [1, [0, 90, 0]]]}}}],
      "layers": [{"name": "Base Layer", "states": [{"name": "Look", "motion": "Look"}]}]
    })");
    // The first frames really do turn the hips, from 0 to the 10 degrees of the clip, so the
    // versions are read only once that pose is in place.
    StepFrames(2);
    const uint64_t hipsVersion = hips.transform().poseVersion();
    const uint64_t spineVersion = spine.transform().poseVersion();
    StepFrames(3);
    EXPECT_EQ(hips.transform().poseVersion(), hipsVersion);
    // Exactly one rise per frame is expected for a turning bone, so a second write to it in the
    // same frame would fail here.
    EXPECT_EQ(spine.transform().poseVersion(), spineVersion + 3);
    EXPECT_NEAR(YawOf(hips.transform().localRotation()), 10.0f, 1e-3f);
    // Moved by someone else, the bone is put back.
    hips.transform().SetLocalPosition({0.0f, 2.0f, 0.0f});
    StepFrames(1);
    // To skip a write, the animator has to go by the transform as it is now. Comparing only with
    // its own last output would find nothing changed and leave the bone at height 2.
    EXPECT_EQ(hips.transform().localPosition(), Vector3(0.0f, 1.0f, 0.0f));
}

struct LateTwister : Behaviour {
    Ref<GameObject> bone;
    float seenYaw = -1.0f;
    void LateUpdate() {
        // The pose is read before it is overwritten, so seenYaw holds what the animator left for
        // this frame.
        seenYaw = YawOf(bone->transform().localRotation());
        bone->transform().SetLocalRotation(Euler(0.0f, 45.0f, 0.0f));
    }
};

TEST_F(AnimatorTest, LateUpdateSeesThePoseAndItsChangeShowsThatFrame) {
    Animate(kStates).Play("Wave");
    LateTwister& twister = root.AddComponent<LateTwister>();
    twister.bone = Ref<GameObject>(spine);
    // The second frame is the telling one: the bone enters it at the 45 degrees set before, and
    // the animator has to write 90 again ahead of LateUpdate.
    StepFrames(2);
    EXPECT_NEAR(twister.seenYaw, 90.0f, 1e-3f);
    EXPECT_NEAR(YawOf(spine.transform().localRotation()), 45.0f, 1e-3f);
}

// The clips key no bones, only root motion. Forward picks between them by threshold: -1 turns at
// 90 degrees per second, 0 stands, 0.5 walks at 1 m/s and 1 runs at 4 m/s.
constexpr const char* kWalk = R"({
  "parameters": [{"name": "Forward", "type": "float"}],
  "clips": [{"name": "Idle", "loop": true},
            {"name": "Walk", "loop": true, "rootMotion": {"velocity": [0, 0, 1]}},
            {"name": "Run", "loop": true, "length": 0.5, "rootMotion": {"velocity": [0, 0, 4]}},
            {"name": "Turn", "loop": true, "rootMotion": {"turnRate": 90}}],
  "layers": [{"name": "Base Layer", "states": [
    {"name": "Move", "motion": {"blend": "Forward", "motions": [
       {"threshold": -1, "motion": "Turn"}, {"threshold": 0, "motion": "Idle"},
       {"threshold": 0.5, "motion": "Walk"}, {"threshold": 1, "motion": "Run"}]}}]}]
})";

struct RootMotionTaker : Behaviour {
    int calls = 0;
    Vector3 total{0.0f};
    void OnAnimatorMove() {
        ++calls;
        total += GetComponent<Animator>()->deltaPosition();
    }
};

TEST_F(AnimatorTest, RootMotionFollowsTheBlendAndTheHeading) {
    Animator& animator = Animate(kWalk);
    animator.applyRootMotion = true;
    root.transform().SetRotation(Euler(0.0f, 90.0f, 0.0f));  // facing +x
    struct Case {
        float forward;
        float speed;  // m/s
    };
    // At 0.75 Forward lies midway between Walk and Run, so the speed is (1 + 4) / 2 = 2.5. At 3 it
    // is beyond the last threshold and stays at Run's 4. The clips move along +z, which the
    // character's yaw of 90 turns into +x.
    for (const Case c : {Case{0.0f, 0.0f}, Case{0.5f, 1.0f}, Case{0.75f, 2.5f}, Case{3.0f, 4.0f}}) {
        animator.SetFloat("Forward", c.forward);
        const Vector3 start = root.transform().position();
        StepSeconds(1.0f);
        const Vector3 moved = root.transform().position() - start;
        EXPECT_NEAR(moved.x, c.speed, 0.05f) << "Forward " << c.forward;
        EXPECT_NEAR(moved.z, 0.0f, 1e-3f);
        EXPECT_NEAR(glm::length(animator.velocity()), c.speed, 0.05f);
    }
    animator.SetFloat("Forward", -1.0f);
    StepSeconds(1.0f);
    // One second of Turn adds 90 degrees to the starting yaw of 90.
    EXPECT_NEAR(YawOf(root.transform().rotation()), 180.0f - 0.0f, 1.0f);
    EXPECT_NEAR(YawOf(animator.rootRotation()), YawOf(root.transform().rotation()), 1e-3f);
}

TEST_F(AnimatorTest, OnAnimatorMoveReceivesRootMotionInsteadOfTheTransform) {
    Animator& animator = Animate(kWalk);
    animator.applyRootMotion = true;
    animator.SetFloat("Forward", 0.5f);
    RootMotionTaker& taker = root.AddComponent<RootMotionTaker>();
    StepSeconds(1.0f);
    // One call per frame, at 60 frames to the second. The deltas add up to Walk's one metre while
    // the transform stays put, even with applyRootMotion on.
    EXPECT_EQ(taker.calls, 60);
    EXPECT_NEAR(taker.total.z, 1.0f, 0.02f);
    EXPECT_TRUE(ApproximatelyEqual(root.transform().position(), vec3::zero));
    // Without the taker and without applyRootMotion the motion is computed but not applied.
    taker.SetEnabled(false);
    animator.applyRootMotion = false;
    StepSeconds(0.5f);
    EXPECT_TRUE(ApproximatelyEqual(root.transform().position(), vec3::zero));
    EXPECT_GT(animator.deltaPosition().z, 0.0f);
}

TEST_F(AnimatorTest, RootMotionMovesTheRigidBodyWhenThereIsOne) {
    for (const bool kinematic : {false, true}) {
        GameObject& body = Object("Body");
        Rigidbody& rigidbody = body.AddComponent<Rigidbody>();
        // Without gravity, the distance along z comes from root motion alone.
        rigidbody.useGravity = false;
        rigidbody.isKinematic = kinematic;
        Animator& animator = body.AddComponent<Animator>();
        animator.SetController(Controller(kWalk));
        animator.applyRootMotion = true;
        animator.SetFloat("Forward", 0.5f);
        StepSeconds(1.0f);
        EXPECT_NEAR(body.transform().position().z, 1.0f, 0.05f)
            << (kinematic ? "kinematic" : "dynamic");
        if (!kinematic) {
            // The velocity is checked only for the dynamic body; the kinematic one is judged by
            // the distance it covered.
            EXPECT_NEAR(rigidbody.velocity().z, 1.0f, 1e-3f);
        }
        runtime.Destroy(body);
        StepFrames(1);
    }
}

struct HandAimer : Behaviour {
    std::vector<int> layers;
    Vector3 goal{0.0f};
    float weight = 1.0f;
    void OnAnimatorIK(int layer) {
        layers.push_back(layer);
        auto* animator = GetComponent<Animator>();
        animator->SetIKPosition(AvatarIKGoal::RightHand, goal);
        animator->SetIKPositionWeight(AvatarIKGoal::RightHand, weight);
    }
};

TEST_F(AnimatorTest, RightHandIKReachesTheGoalOnIKLayers) {
    // Only Arms has the IK pass, and its state has no motion, so the pose that IK starts from is
    // the base layer's.
    Animate(R"({
      "clips": [{"name": "Hang", "bones": {"rShldr": {"rotation": [[0, [0, 0, 0]]]}}}],
      "layers": [{"name": "Base Layer", "states": [{"name": "Idle", "motion": "Hang"}]},
                 {"name": "Arms", "ikPass": true, "states": [{"name": "Idle"}]}]
    })");
    HandAimer& aimer = root.AddComponent<HandAimer>();
    const Vector3 shoulderAt = shoulder.transform().position();
    // The goal is about 0.42 from the shoulder. The two arm segments are about 0.3 each, so it is
    // within reach if the elbow bends.
    aimer.goal = shoulderAt + Vector3(0.1f, 0.1f, 0.4f);
    StepFrames(1);
    // One frame gives one callback, for layer 1 alone.
    EXPECT_EQ(aimer.layers, std::vector<int>{1});
    EXPECT_LT(Distance(hand.transform().position(), aimer.goal), 0.01f);
    // Out of reach: the arm points at the goal, stretched.
    aimer.goal = shoulderAt + Vector3(0.0f, 0.0f, 3.0f);
    StepFrames(1);
    EXPECT_NEAR(Distance(hand.transform().position(), shoulderAt), 0.6f, 0.01f);
    EXPECT_GT(hand.transform().position().z - shoulderAt.z, 0.59f);
    // Weight 0 leaves the animated pose.
    aimer.weight = 0.0f;
    StepFrames(1);
    // The offset is the sum of the forearm's and hand's rest offsets. The clip keys only the
    // shoulder, so the elbow bend left by the earlier IK frames has to be undone as well.
    EXPECT_TRUE(
        ApproximatelyEqual(hand.transform().position(), shoulderAt + Vector3(0.0f, -0.6f, 0.02f)));
}

struct Slider : Behaviour {
    float amount = 0.0f;
    Vector3 offset{0.0f};
    // Curves name a component and its fields by text, so the names registered here must match
    // those in the clip.
    static void Describe(TypeInfo<Slider>& t) {
        t.Name("Slider");
        t.Field("amount", &Slider::amount);
        t.Field("offset", &Slider::offset);
    }
};

TEST_F(AnimatorTest, PropertyCurvesWriteFieldsAndTheTransformAndHoldTheEnd) {
    // Panel is a direct child of the animated object, which is what the path in the clip refers
    // to.
    GameObject& panel = Child(root, "Panel", {0, 0, 0});
    Slider& slider = panel.AddComponent<Slider>();
    Animator& animator = Animate(R"({
      "clips": [{"name": "In", "length": 0.5, "properties": [
          {"path": "Panel", "component": "Slider", "field": "amount", "keys": [[0, 0], [0.5, 1]]},
          {"path": "Panel", "component": "Slider", "field": "offset", "axis": "y", "keys": [[0, -300], [0.5, 0]]},
          {"path": "Panel", "component": "Transform", "field": "localPosition", "axis": "x", "keys": [[0, 5], [0.5, 1]]},
          {"path": "Panel", "component": "Missing", "field": "x", "keys": [[0, 1]]}]}],
      "layers": [{"name": "Base Layer", "states": [{"name": "Idle"}, {"name": "In", "motion": "In"}]}]
    })");
    StepFrames(3);
    EXPECT_EQ(slider.amount, 0.0f);  // the idle state animates nothing
    animator.Play("In");
    StepSeconds(0.25f);
    // Halfway through the half-second clip each curve is at its midpoint: 0.5 for amount, -150
    // between -300 and 0, and 3 between 5 and 1. The curve for the absent component does not stop
    // the others.
    EXPECT_NEAR(slider.amount, 0.5f, 0.05f);
    EXPECT_NEAR(slider.offset.y, -150.0f, 15.0f);
    EXPECT_NEAR(panel.transform().localPosition().x, 3.0f, 0.2f);
    // This runs well past the clip's end. It does not loop, so the last keys stay in force, and
    // the warning must not repeat on these frames.
    StepSeconds(1.0f);
    EXPECT_FLOAT_EQ(slider.amount, 1.0f);
    EXPECT_FLOAT_EQ(slider.offset.y, 0.0f);
    EXPECT_EQ(LogCount("cannot animate Missing.x"), 1u);
}

TEST_F(AnimatorTest, FloatCurvesDriveTheirParametersAcrossLayers) {
    Animator& animator = Animate(R"({
      "parameters": [{"name": "AimWeight", "type": "float"}],
      "clips": [{"name": "Aim", "length": 1, "curves": {"AimWeight": [[0, 0], [1, 1]], "Shot": 0.75}}],
      "layers": [{"name": "Base Layer", "states": [{"name": "Idle"}]},
                 {"name": "Upper", "states": [{"name": "Aim", "motion": "Aim"}]}]
    })");
    // AimWeight rises from 0 to 1 over one second, so it is at about 0.5 here. Shot is a plain
    // number in the clip, which acts as a constant curve.
    StepSeconds(0.5f);
    EXPECT_NEAR(animator.GetFloat("AimWeight"), 0.5f, 0.02f);
    EXPECT_FLOAT_EQ(animator.GetFloat("Shot"), 0.75f);  // a curve brings its own parameter
    animator.SetLayerWeight(1, 0.0f);
    StepFrames(1);
    // With the layer's weight at 0 the parameter falls back to 0 and does not keep the value it
    // had reached.
    EXPECT_FLOAT_EQ(animator.GetFloat("AimWeight"), 0.0f);
}

TEST_F(AnimatorTest, ControllerNamesAreLoadedFromContentAndBadNamesRefused) {
    Animation& animation = runtime.Get<Animation>();
    // An empty result means the controller is usable; otherwise the text says why not. A name with
    // a path in it is refused as a name, while a plain name without a file gives a read error with
    // the path that was tried.
    EXPECT_EQ(animation.CheckController("player"), "");
    EXPECT_NE(animation.CheckController("../templates/Humanoid").find("not a plain file name"),
              std::string::npos);
    EXPECT_NE(
        animation.CheckController("nobody").find("content/animators/nobody.json: /: cannot read"),
        std::string::npos);
    Animator& animator = root.AddComponent<Animator>();
    animator.controller = "player";
    // No frame has been stepped, so asking for a parameter is enough to load the controller named
    // just before.
    EXPECT_TRUE(animator.HasParameter("Forward"));
    // The addresses are compared, so loading the same name again must hand out the same shared
    // controller and not a second copy.
    EXPECT_EQ(animator.runtimeController(), animation.LoadController("player").get());
}

}  // namespace
}  // namespace engine
