/*
 * Feeds JSON text straight to AnimatorController::Parse and checks both sides of its contract. One
 * table of broken documents must each give a null controller and an error that starts with the
 * expected source, place and reason. One good document must give a controller whose derived clip
 * mixes inherited and overridden data. No runtime, skeleton or content file takes part, so a
 * failure here points at the parser or the curve sampling rather than at an animator.
 */
#include "engine/animation/controller.h"

#include <string>

#include <gtest/gtest.h>

namespace engine {
namespace {

// Each document breaks one rule of the format, and the error must lead to the exact spot. Array
// positions in the path count from 0, so /clips/0/bones/spine/rotation/1/0 is the time (element 0)
// of the second key (index 1) of the spine's rotation in the first clip.
TEST(AnimatorControllerRefusals, NameTheFileTheJsonPathAndTheReason) {
    struct Case {
        std::string json;
        // A prefix of the error, not the whole text, so the parser may add detail after it.
        const char* expected;
    };
    // Syntax errors are placed by line and column, counted from 1: the first text has 12
    // characters, so its end is reported as column 13. Errors of content are placed by JSON path,
    // with "/" for the root. Many documents carry an empty "layers" array, which is an error in
    // its own right, so they also pin the order of checks: unknown keys, parameters and clips are
    // reported before the empty layers.
    const Case cases[] = {
        {R"({"layers": [)", "test.json: line 1, column 13: malformed JSON"},
        {R"({"layers": 1e400})", "test.json: line 1, column 12: number out of range: 1e400"},
        {std::string(300, '[') + std::string(300, ']'),
         "test.json: /: nested deeper than 200 levels"},
        {R"({})", "test.json: /: missing \"layers\""},
        {R"({"layers": [], "extra": 1})", "test.json: /extra: unknown key \"extra\""},
        {R"({"parameters": [{"name": "A", "type": "double"}], "layers": []})",
         "test.json: /parameters/0/type: unknown parameter type \"double\""},
        {R"({"parameters": [{"name": "A", "type": "bool"}, {"name": "A", "type": "int"}], "layers": []})",
         "test.json: /parameters/1/name: duplicate parameter \"A\""},
        {R"({"clips": [{"name": "C", "length": 0}], "layers": []})",
         "test.json: /clips/0/length: the length must be above 0"},
        {R"({"clips": [{"name": "C", "length": 1, "bones": {"spine": {"rotation": [[0, [0, 0, 0]], [2, [0, 0, 0]]]}}}], "layers": []})",
         "test.json: /clips/0/bones/spine/rotation/1/0: key time 2 is outside the clip's length 1"},
        {R"({"clips": [{"name": "C", "bones": {"spine": {"rotation": [[0.5, [0, 0, 0]], [0.2, [0, 0, 0]]]}}}], "layers": []})",
         "test.json: /clips/0/bones/spine/rotation/1/0: key times must not decrease"},
        {R"({"clips": [{"name": "C", "bones": {"spine": {"rotation": [[0, [0, 0]]]}}}], "layers": []})",
         "test.json: /clips/0/bones/spine/rotation/0/1: expected [x, y, z]"},
        {R"({"parameters": [{"name": "Shot", "type": "bool"}], "clips": [{"name": "C", "curves": {"Shot": [[0, 1]]}}], "layers": []})",
         "test.json: /clips/0/curves/Shot: a curve can only drive a float parameter"},
        {R"({"clips": [{"name": "C", "base": "Later"}], "layers": []})",
         "test.json: /clips/0/base: no earlier clip \"Later\""},
        {R"({"layers": []})", "test.json: /layers: expected a non-empty array of layers"},
        {R"({"layers": [{"name": "L", "states": [{"name": "S", "motion": "Nope"}]}]})",
         "test.json: /layers/0/states/0/motion: unknown clip \"Nope\""},
        {R"({"parameters": [{"name": "B", "type": "bool"}], "clips": [{"name": "C"}],
             "layers": [{"name": "L", "states": [{"name": "S", "motion": {"blend": "B", "motions": [{"threshold": 0, "motion": "C"}]}}]}]})",
         "test.json: /layers/0/states/0/motion/blend: a blend needs a float or int parameter"},
        {R"({"parameters": [{"name": "F", "type": "float"}], "clips": [{"name": "C"}],
             "layers": [{"name": "L", "states": [{"name": "S", "motion": {"blend": "F", "motions": [
               {"threshold": 1, "motion": "C"}, {"threshold": 0, "motion": "C"}]}}]}]})",
         "test.json: /layers/0/states/0/motion/motions/1/threshold: thresholds must rise"},
        {R"({"layers": [{"name": "L", "defaultState": "X", "states": [{"name": "S"}]}]})",
         "test.json: /layers/0/defaultState: no state \"X\" in this layer"},
        {R"({"layers": [{"name": "L", "states": [{"name": "S"}, {"name": "S"}]}]})",
         "test.json: /layers/0/states/1/name: duplicate state \"S\""},
        {R"({"layers": [{"name": "L", "states": [{"name": "S"}], "transitions": [{"from": "S", "to": "T", "exitTime": 1}]}]})",
         "test.json: /layers/0/transitions/0/to: no state \"T\" in this layer"},
        {R"({"layers": [{"name": "L", "states": [{"name": "S"}], "transitions": [{"from": "any", "to": "S"}]}]})",
         "test.json: /layers/0/transitions/0: a transition needs conditions or an exit time"},
        {R"({"layers": [{"name": "L", "states": [{"name": "S"}], "transitions": [{"from": "any", "to": "S",
             "conditions": [{"parameter": "Deadd", "mode": "if"}]}]}]})",
         "test.json: /layers/0/transitions/0/conditions/0/parameter: unknown parameter \"Deadd\""},
        {R"({"parameters": [{"name": "F", "type": "float"}], "layers": [{"name": "L", "states": [{"name": "S"}],
             "transitions": [{"from": "any", "to": "S", "conditions": [{"parameter": "F", "mode": "equals", "threshold": 1}]}]}]})",
         "test.json: /layers/0/transitions/0/conditions/0/mode: mode \"equals\" does not apply to "
         "parameter \"F\""},
        {R"({"parameters": [{"name": "F", "type": "float"}], "layers": [{"name": "L", "states": [{"name": "S"}],
             "transitions": [{"from": "any", "to": "S", "conditions": [{"parameter": "F", "mode": "greater"}]}]}]})",
         "test.json: /layers/0/transitions/0/conditions/0: missing \"threshold\" for mode "
         "\"greater\""},
        {R"({"layers": [{"name": "L", "weight": 2, "states": [{"name": "S"}]}]})",
         "test.json: /layers/0/weight: a layer weight lies in [0, 1]"},
    };
    for (const Case& c : cases) {
        // The source name passed here is the "test.json" that opens each expected message.
        const auto result = AnimatorController::Parse(c.json, "test.json", "test");
        // A refused document yields no partly filled controller. The JSON is printed on failure
        // because the cases have no names.
        EXPECT_EQ(result.controller, nullptr) << c.json;
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test: a match gives 0, anything else npos.
        EXPECT_EQ(result.error.rfind(c.expected, 0), 0u)
            << "got: " << result.error << "\nwanted: " << c.expected;
    }
}

// WalkLeft names Walk as its base and states only what differs. The checks are chosen so that a
// value left at its default, or one not overridden, would show.
TEST(AnimatorControllerFormat, BaseClipsCopyAndOverrideAndCommentsAreAllowed) {
    // The comment inside the text is part of the test, since strict JSON would refuse it.
    const auto result = AnimatorController::Parse(R"({
      // Turning walks are the walk with a turn.
      "clips": [
        {"name": "Walk", "length": 1.2, "loop": true, "rootMotion": {"velocity": [0, 0, 1.5]},
         "bones": {"lThigh": {"rotation": [[0, [20, 0, 0]], [1.2, [20, 0, 0]]]}, "rThigh": {"rotation": [[0, [-20, 0, 0]]]}}},
        {"name": "WalkLeft", "base": "Walk", "rootMotion": {"turnRate": -60},
         "bones": {"rThigh": {"rotation": [[0, [-10, 0, 0]]]}}}
      ],
      "layers": [{"name": "Base Layer", "states": [{"name": "Walk", "motion": "WalkLeft"}]}]
    })",
                                                  "test.json", "test");
    // Has to be an ASSERT: the lines below dereference the controller.
    ASSERT_TRUE(result.controller) << result.error;
    // Clips keep the order of the document, so index 1 is WalkLeft.
    const AnimationClip& turning = result.controller->clips[1];
    // WalkLeft gives no length. The default is 1, so 1.2 can only have come from Walk; the same
    // holds for loop, which defaults to false.
    EXPECT_FLOAT_EQ(turning.length, 1.2f);
    EXPECT_TRUE(turning.loop);
    // Keying rThigh again replaces the inherited track instead of adding a third one.
    EXPECT_EQ(turning.bones.size(), 2u);
    // Root motion merges part by part: WalkLeft's own rootMotion sets only the turn rate, and the
    // forward velocity of Walk survives beside it.
    EXPECT_FLOAT_EQ(turning.rootVelocity.Sample(0.5f).z, 1.5f);
    EXPECT_FLOAT_EQ(turning.rootTurnRate.Sample(0.5f), -60.0f);
    // Index 1 is rThigh, which keeps its place after lThigh when overridden. Its -10 degrees reads
    // back as 350, because Euler angles come out unsigned; Walk's -20 would have given 340.
    EXPECT_NEAR(EulerAngles(turning.bones[1].rotation.Sample(0.0f)).x, 350.0f, 1e-3f);
}

}  // namespace
}  // namespace engine
