#include "app/bot.h"

#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/testing/runtime_fixture.h"

namespace app {
namespace {

class BotTest : public engine::testing::RuntimeFixture {
protected:
    engine::Input& input = runtime.Get<engine::Input>();
    engine::ScriptedInput& script = input.UseScript();
    Bot bot{runtime, script};
};

TEST_F(BotTest, LettingGoLeavesTheAxesToTheScenario) {
    // A walk with no player fails at once; what it let go of must not hold the stick at 0
    // against the scenario's next axis step.
    bot.WalkTo({BotGoal{"", {5.0f, 0.0f, 5.0f}}}, 1.0f);
    EXPECT_EQ(bot.Tick(engine::testing::kTestFrame), Bot::Status::Failed);
    EXPECT_EQ(bot.failure(), "there is no player");
    bot.Release();
    script.SetAxis("Vertical", 1.0f, 0.0, 1.0);
    StepFrames(1);
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 1.0f);
}

}  // namespace
}  // namespace app
