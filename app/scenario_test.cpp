/*
 * Checks that scenario JSON is parsed into the right steps, that malformed input is refused with a
 * useful message, and that running a scenario yields the right report. Scenarios are written
 * inline and go through the fixture's Parse, which needs the live runtime; accepted ones are then
 * either inspected field by field or passed to RunScenario. Running tests build their objects and
 * log lines first, since the steps act on that same runtime. Expectations are matched by their
 * position in the report, which counts only the expect steps, not by step number.
 */
#include "app/scenario.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/physics/box_collider.h"
#include "engine/testing/runtime_fixture.h"

namespace app {
namespace {

using nlohmann::json;

// The base fixture supplies `runtime` and the Object helper; each test gets its own instance, so
// objects and log lines do not leak between tests.
class ScenarioTest : public engine::testing::RuntimeFixture {
protected:
    // The text must be valid JSON, as json::parse throws on a syntax error before the scenario
    // parser is reached. "s.json" stands for the file name and turns up at the front of error
    // messages. Returns nothing when the scenario is refused, with `error` filled in.
    std::optional<Scenario> Parse(const std::string& text, std::string& error) {
        return ParseScenario(json::parse(text), "s.json", runtime, error);
    }
};

TEST_F(ScenarioTest, ReadsTheHeaderAndEverySimpleStep) {
    std::string error;
    auto s = Parse(R"({"seed": 7, "dt": 0.02, "settings": {"Money": 50, "Race1Best": 31.5},
        "steps": [{"wait": 1}, {"frames": 3}, {"expect": {"timeScale": 1}}, {"expect": {"log": "x"}},
                  {"expect": {"count": {"tag": "Police"}, "equals": 2}},
                  {"expect": {"near": {"object": "A", "to": [0, 0, 0], "within": 1.5}}},
                  {"move": {"object": "A", "to": [1, 2, 3]}}, {"screenshot": "a.png"}]})",
                   error);
    // Stops the test on a refusal, since the lines below read through the optional; the parser's
    // message is printed.
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->seed, 7u);
    EXPECT_FLOAT_EQ(s->dt, 0.02f);
    EXPECT_EQ(s->settings["Money"], 50);
    // Has to be an ASSERT: the checks below index into the steps and would run past the end of a
    // shorter list.
    ASSERT_EQ(s->steps.size(), 8u);
    EXPECT_EQ(s->steps[0].kind, ScenarioStep::Kind::Wait);
    EXPECT_EQ(s->steps[1].frames, 3);
    // Step 6 is the move; its target is kept as three plain numbers.
    EXPECT_EQ(s->steps[6].to, (std::vector<float>{1, 2, 3}));
}

// Each case holds one mistake and must be refused with both its location, as a path into the JSON,
// and its reason in the message.
TEST_F(ScenarioTest, MalformedScenariosAreRefusedNamingTheStepAndTheProblem) {
    struct Case {
        const char* text;
        const char* where;
        const char* reason;
    };
    // The closing colon in a path such as "/steps/1:" pins the error to that step itself, where
    // "/steps/1/wait" would mean something inside it. The last rows name a component type that
    // does not exist, which is caught while parsing and not when the step would run.
    const std::vector<Case> cases = {
        {R"([1, 2])", "s.json: /:", "is an object"},
        {R"({"steps": [], "sceen": "City"})", "/sceen", "unknown key"},
        {R"({})", "s.json: /:", "needs \"steps\""},
        {R"({"dt": 0, "steps": []})", "/dt", "(0, 1]"},
        {R"({"seed": -1, "steps": []})", "/seed", "whole number"},
        {R"({"settings": {"Money": "lots"}, "steps": []})", "/settings/Money", "is a number"},
        {R"({"steps": [{"wait": 1}, {"wiat": 2}]})", "/steps/1:", "needs one action"},
        {R"({"steps": [{"wait": 1, "frames": 2}]})", "/steps/0:", "one action"},
        {R"({"steps": [{"wait": -1}]})", "/steps/0/wait", ">= 0"},
        {R"({"steps": [{"frames": 1.5}]})", "/steps/0/frames", "whole number"},
        {R"({"steps": [{"expect": {}}]})", "/steps/0/expect", "needs one check"},
        {R"({"steps": [{"expect": {"scene": "City", "log": "x"}}]})", "/steps/0/expect",
         "one check"},
        {R"({"steps": [{"expect": {"setting": "Money"}}]})", "/steps/0/expect", "one of equals"},
        {R"({"steps": [{"expect": {"setting": "Money", "lt": "ten"}}]})", "/steps/0/expect/lt",
         "needs a number"},
        {R"({"steps": [{"expect": {"active": "Panel", "is": "yes"}}]})", "/steps/0/expect/is",
         "true or false"},
        {R"({"steps": [{"expect": {"near": {"object": "A", "to": [1, 2], "within": 1}}}]})",
         "/steps/0/expect/near/to", "[x, y, z]"},
        {R"({"steps": [{"expect": {"onScreen": "Van", "margin": -2}}]})", "/steps/0/expect/margin",
         ">= 0"},
        {R"({"steps": [{"expect": {"onScreen": "Van", "size": 2}}]})", "/steps/0/expect/size",
         "unknown key"},
        {R"({"steps": [{"expect": {"text": "Label", "equals": 3}}]})", "/steps/0/expect/equals",
         "string"},
        {R"({"steps": [{"expect": {"field": "NoDot", "equals": 1}}]})", "/steps/0/expect/field",
         "Type.field"},
        {R"({"steps": [{"move": {"object": "A"}}]})", "/steps/0/move", "needs \"to\""},
        {R"({"steps": [{"call": "Nothing.Here"}]})", "/steps/0/call", "Nothing"},
        {R"({"steps": [{"set": {"component": "Nothing", "field": "x", "value": 1}}]})",
         "/steps/0/set/field", "Nothing"},
    };
    // The checks are EXPECTs and the text is printed with each, so one run lists every case that
    // goes wrong.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.where), std::string::npos) << c.text << " -> " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    }
}

// Mixes passing and failing steps in one run to show that a failure neither stops the run nor
// hides the results after it.
TEST_F(ScenarioTest, RunsStepsAndReportsEachExpectation) {
    engine::GameObject& mover = Object("Mover");
    mover.tag = "Police";
    Object("Other").tag = "Police";
    engine::GameObject& hidden = Object("Hidden");
    hidden.SetActive(false);
    // Written before the run begins; a log check without "since" covers the whole log and finds
    // it.
    runtime.log.Info("Race 1 finished");

    std::string error;
    auto s = Parse(R"({"steps": [
        {"frames": 3},
        {"move": {"object": "Mover", "to": [4, 0, 0]}},
        {"expect": {"near": {"object": "Mover", "to": [4, 0, 0.5], "within": 1}}},
        {"expect": {"count": {"tag": "Police"}, "equals": 2}},
        {"expect": {"count": {"tag": "Police"}, "gt": 2}},
        {"expect": {"log": "Race 1"}},
        {"expect": {"active": "Hidden", "is": false}},
        {"expect": {"active": "Nobody", "is": false}},
        {"expect": {"timeScale": 1}},
        {"wait": 0.5},
        {"move": {"object": "Ghost", "to": [0, 0, 0]}}
    ]})",
                   error);
    ASSERT_TRUE(s) << error;
    const json report = RunScenario(runtime, *s);
    const json& results = report["expectations"];
    // Seven of the eleven steps are expectations; the other four leave no entry here.
    ASSERT_EQ(results.size(), 7u);
    // The third fails because the two tagged objects are not more than 2. The sixth fails because
    // no object is called Nobody. In the first, the mover at z 0 is 0.5 from the point asked for,
    // within the 1 allowed.
    const std::vector<bool> expected = {true, true, false, true, true, false, true};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(results[i]["passed"], expected[i]) << results[i].dump();
    EXPECT_EQ(results[1]["actual"], 2);
    // A missing object does not pass a check for being inactive: a typo must not pass.
    EXPECT_EQ(results[5]["reason"], "no object by that name");
    // Only the move of the missing Ghost is a step error; failed expectations are reported in
    // their own list.
    ASSERT_EQ(report["stepErrors"].size(), 1u);
    EXPECT_EQ(report["stepErrors"][0]["path"], "/steps/10");
    EXPECT_FALSE(report["passed"].get<bool>());
    // The 3 frames asked for plus 0.5 s at 60 frames a second. Moves and expectations run none.
    EXPECT_EQ(report["frames"], 3 + 30);
    // 33 frames of a sixtieth of a second come to 0.55 s, with a tolerance for time being summed
    // in floating point.
    EXPECT_NEAR(report["time"].get<double>(), 33.0 / 60.0, 1e-4);
    for (const char* key : {"log", "statics", "settings", "panels", "scene", "unscaledTime"})
        EXPECT_TRUE(report.contains(key)) << key;
}

// A log line that must not appear, over the whole run or since a step began; and whether a
// component is switched on, for any type.
TEST_F(ScenarioTest, AbsentLogLinesAndTheEnabledSwitch) {
    // Lies before the mark of step 0, so it is found in the whole log but not in a search since
    // step 0.
    runtime.log.Info("Race 1 finished");
    engine::GameObject& box = Object("Box");
    // The switch is set on the component, while its object stays active.
    box.AddComponent<engine::BoxCollider>().SetEnabled(false);
    std::string error;
    auto s = Parse(R"({"steps": [
        {"frames": 1},
        {"move": {"object": "Ghost", "to": [0, 0, 0]}},
        {"frames": 1},
        {"expect": {"log": "Race 1", "absent": true}},
        {"expect": {"log": "Race 1", "absent": true, "since": 0}},
        {"expect": {"log": "Ghost", "absent": true, "since": 1}},
        {"expect": {"log": "Ghost", "absent": true, "since": 2}},
        {"expect": {"log": "Ghost", "since": 1}},
        {"expect": {"log": "Ghost", "absent": false}},
        {"expect": {"field": "BoxCollider.enabled", "object": "Box", "equals": false}},
        {"expect": {"field": "BoxCollider.enabled", "object": "Box", "equals": true}}
    ]})",
                   error);
    ASSERT_TRUE(s) << error;
    const json report = RunScenario(runtime, *s);
    const json& results = report["expectations"];
    // The first two rows are the line from before the run: present in the whole log, absent since
    // step 0. The failed move in step 1 logs its error after that step's mark, so "Ghost" is found
    // since 1 but not since 2. "absent": false acts like a plain log check. The last two ask for
    // the enabled switch both ways, and only false matches.
    const std::vector<bool> expected = {false, true, false, true, true, true, true, false};
    ASSERT_EQ(results.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(results[i]["passed"], expected[i]) << results[i].dump();

    // Refused while parsing: "absent" that is not a boolean, "since" that names the step itself,
    // is negative or is not whole, and a misspelt field name.
    for (const char* bad :
         {R"({"steps": [{"expect": {"log": "x", "absent": 1}}]})",
          R"({"steps": [{"expect": {"log": "x", "since": 0}}]})",
          R"({"steps": [{"wait": 1}, {"expect": {"log": "x", "since": -1}}]})",
          R"({"steps": [{"wait": 1}, {"expect": {"log": "x", "since": 1.5}}]})",
          R"({"steps": [{"expect": {"field": "BoxCollider.enable", "equals": true}}]})"}) {
        EXPECT_FALSE(Parse(bad, error)) << bad;
        EXPECT_NE(error.find("/steps/"), std::string::npos) << error;
    }
}

// Looks at the parsed steps only; nothing is run, so none of the named objects has to exist.
TEST_F(ScenarioTest, ReadsTheBotStepsWithTheirGoals) {
    std::string error;
    // The raw string needs a delimiter of its own: the closing bracket and quote of
    // "Police(Clone)" would end a plain one early.
    auto s = Parse(R"j({"steps": [
        {"walkTo": "Car1", "until": "EnterVehicleButton"},
        {"walkTo": [1, 0, 2], "within": 2.5, "timeout": 30},
        {"driveTo": ["Race1", [5, 0, 6], "Race2"], "speed": 60, "stop": false, "stayWithin": 4},
        {"follow": "Van", "distance": [10, 30], "seconds": 15},
        {"shootAt": "Police(Clone)", "part": "Spine"},
        {"tapButton": "EnterVehicleButton"},
        {"follow": "YellowVan", "vehicle": "PlayerVan", "untilGone": true},
        {"driveTo": "ParkArea1", "vehicle": "PlayerVan"}
    ]})j",
                   error);
    ASSERT_TRUE(s) << error;
    using Kind = ScenarioStep::Kind;
    const auto& steps = s->steps;
    EXPECT_EQ(steps[0].kind, Kind::WalkTo);
    EXPECT_EQ(steps[0].goals[0].object, "Car1");
    // The "until" object shares the `object` member that other steps use for their target.
    EXPECT_EQ(steps[0].object, "EnterVehicleButton");
    EXPECT_EQ(steps[1].goals[0].point, engine::Vector3(1, 0, 2));  // three numbers: one point
    EXPECT_EQ(steps[1].value, 2.5);
    // A list that is not three numbers is a list of goals, and names and points may be mixed in
    // it.
    ASSERT_EQ(steps[2].goals.size(), 3u);
    EXPECT_EQ(steps[2].goals[1].point, engine::Vector3(5, 0, 6));
    EXPECT_FALSE(steps[2].drive.stop);
    EXPECT_FLOAT_EQ(steps[2].drive.stayWithin, 4.0f);
    EXPECT_FLOAT_EQ(steps[3].follow.farthest, 30.0f);
    EXPECT_EQ(steps[4].kind, Kind::ShootAt);
    EXPECT_EQ(steps[4].part, "Spine");
    // The step names no fire button, so this is the default.
    EXPECT_EQ(steps[4].name, "FireButton");
    EXPECT_EQ(steps[5].kind, Kind::TapButton);
    // A level's own vehicle, and a follow that ends when the followed van is gone.
    EXPECT_EQ(steps[6].follow.vehicle, "PlayerVan");
    EXPECT_TRUE(steps[6].follow.untilGone);
    // Step 3 leaves "untilGone" out, which must mean false.
    EXPECT_FALSE(steps[3].follow.untilGone);
    EXPECT_EQ(steps[7].drive.vehicle, "PlayerVan");
    // Without a "vehicle" key the name stays empty.
    EXPECT_EQ(steps[2].drive.vehicle, "");
}

// Each expected text joins the path and the start of the reason, so a right message at the wrong
// place fails too. In a list of goals the path goes down to the faulty entry, as in
// "/steps/0/driveTo/1".
TEST_F(ScenarioTest, MalformedBotStepsAreRefused) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {R"({"steps": [{"walkTo": []}]})", "/steps/0/walkTo: a list of goals must not be empty"},
        {R"({"steps": [{"walkTo": [1, 2]}]})", "/steps/0/walkTo: must be [x, y, z] numbers"},
        {R"({"steps": [{"driveTo": ["A", 3]}]})",
         "/steps/0/driveTo/1: a goal is an object's name or a point"},
        {R"({"steps": [{"driveTo": "A", "speed": 0}]})", "/steps/0/speed: the speed must be > 0"},
        {R"({"steps": [{"driveTo": "A", "stop": 1}]})", "/steps/0/stop"},
        {R"({"steps": [{"walkTo": "A", "radius": 1}]})", "/steps/0/radius: unknown key"},
        {R"({"steps": [{"follow": "Van", "distance": [30, 10]}]})", "/steps/0/distance: the band"},
        {R"({"steps": [{"follow": "Van", "untilGone": "yes"}]})", "/steps/0/untilGone"},
        {R"({"steps": [{"driveTo": "A", "vehicle": 3}]})", "/steps/0/vehicle"},
        {R"({"steps": [{"aimAt": "", "part": "Head"}]})", "/steps/0/aimAt: the target's name"},
        {R"({"steps": [{"tapButton": "B", "timeout": -1}]})",
         "/steps/0/timeout: the timeout must be > 0"},
    };
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_FALSE(Parse(text, error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << text << " -> " << error;
    }
}

// The first two tasks fail on the bot's first tick; the tap has no such obstacle up front and runs
// into its timeout.
TEST_F(ScenarioTest, BotStepsFailWithWhatStoodInTheWay) {
    Object("Walker").tag = "Player";  // tagged as the player, but neither on foot nor driving
    std::string error;
    auto s = Parse(R"({"steps": [
        {"walkTo": [5, 0, 5]},
        {"driveTo": [5, 0, 5]},
        {"tapButton": "Nowhere", "timeout": 0.5},
        {"frames": 1}
    ]})",
                   error);
    ASSERT_TRUE(s) << error;
    const json report = RunScenario(runtime, *s);
    const json& errors = report["stepErrors"];
    // Three errors from three steps in a row: a failed bot step leaves the next one free to start.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0]["error"], "the player is not on foot (get out first)");
    EXPECT_EQ(errors[1]["error"], "the player is not driving (get in first)");
    // RunBot puts the timeout in front and adds the bot's own account of what it was waiting for.
    EXPECT_EQ(errors[2]["error"], "not done after 0.5 s: no button 'Nowhere' is shown");
    // Failed bot steps are recorded as well, each with its path and the time it took.
    ASSERT_EQ(report["botSteps"].size(), 3u);
    EXPECT_EQ(report["botSteps"][2]["path"], "/steps/2");
    EXPECT_NEAR(report["botSteps"][2]["seconds"].get<double>(), 0.5, 1e-3);
    EXPECT_FALSE(report["passed"].get<bool>());
    // At 60 frames a second the tap's 0.5 s takes 30 frames, and the last step adds 1. The two
    // frames that complete a successful tap are not run after a failure.
    EXPECT_EQ(report["frames"], 30 + 1);  // the failed steps ran no frame but the tap's wait
}

}  // namespace
}  // namespace app
