#include "app/scenario.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/testing/runtime_fixture.h"

namespace app {
namespace {

using nlohmann::json;

class ScenarioTest : public engine::testing::RuntimeFixture {
protected:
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
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->seed, 7u);
    EXPECT_FLOAT_EQ(s->dt, 0.02f);
    EXPECT_EQ(s->settings["Money"], 50);
    ASSERT_EQ(s->steps.size(), 8u);
    EXPECT_EQ(s->steps[0].kind, ScenarioStep::Kind::Wait);
    EXPECT_EQ(s->steps[1].frames, 3);
    EXPECT_EQ(s->steps[6].to, (std::vector<float>{1, 2, 3}));
}

TEST_F(ScenarioTest, MalformedScenariosAreRefusedNamingTheStepAndTheProblem) {
    struct Case {
        const char* text;
        const char* where;
        const char* reason;
    };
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
        {R"({"steps": [{"expect": {"scene": "City", "log": "x"}}]})", "/steps/0/expect", "one check"},
        {R"({"steps": [{"expect": {"setting": "Money"}}]})", "/steps/0/expect", "one of equals"},
        {R"({"steps": [{"expect": {"setting": "Money", "lt": "ten"}}]})", "/steps/0/expect/lt", "needs a number"},
        {R"({"steps": [{"expect": {"active": "Panel", "is": "yes"}}]})", "/steps/0/expect/is", "true or false"},
        {R"({"steps": [{"expect": {"near": {"object": "A", "to": [1, 2], "within": 1}}}]})",
         "/steps/0/expect/near/to", "[x, y, z]"},
        {R"({"steps": [{"expect": {"text": "Label", "equals": 3}}]})", "/steps/0/expect/equals", "string"},
        {R"({"steps": [{"expect": {"field": "NoDot", "equals": 1}}]})", "/steps/0/expect/field", "Type.field"},
        {R"({"steps": [{"move": {"object": "A"}}]})", "/steps/0/move", "needs \"to\""},
        {R"({"steps": [{"call": "Nothing.Here"}]})", "/steps/0/call", "Nothing"},
        {R"({"steps": [{"set": {"component": "Nothing", "field": "x", "value": 1}}]})", "/steps/0/set/field",
         "Nothing"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.where), std::string::npos) << c.text << " -> " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " -> " << error;
    }
}

TEST_F(ScenarioTest, RunsStepsAndReportsEachExpectation) {
    engine::GameObject& mover = Object("Mover");
    mover.tag = "Police";
    Object("Other").tag = "Police";
    engine::GameObject& hidden = Object("Hidden");
    hidden.SetActive(false);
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
    ASSERT_EQ(results.size(), 7u);
    const std::vector<bool> expected = {true, true, false, true, true, false, true};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(results[i]["passed"], expected[i]) << results[i].dump();
    EXPECT_EQ(results[1]["actual"], 2);
    // A missing object does not pass a check for being inactive: a typo must not pass.
    EXPECT_EQ(results[5]["reason"], "no object by that name");
    ASSERT_EQ(report["stepErrors"].size(), 1u);
    EXPECT_EQ(report["stepErrors"][0]["path"], "/steps/10");
    EXPECT_FALSE(report["passed"].get<bool>());
    EXPECT_EQ(report["frames"], 3 + 30);
    EXPECT_NEAR(report["time"].get<double>(), 33.0 / 60.0, 1e-4);
    for (const char* key : {"log", "statics", "settings", "panels", "scene", "unscaledTime"})
        EXPECT_TRUE(report.contains(key)) << key;
}

}  // namespace
}  // namespace app
