/*
 * Steps the demo for ten simulated seconds and checks that its counts add up.
 */
#include "app/demo.h"

#include <gtest/gtest.h>

#include "engine/core/runtime.h"

namespace app {
namespace {

TEST(Demo, SpawnsAndDespawnsAndItsCountsAgree) {
    engine::Runtime runtime;
    BuildDemoScene(runtime);
    // 600 steps of 1/60 s, time for about 200 spawns.
    for (int i = 0; i < 600; ++i) runtime.Step(1.0f / 60.0f);
    const DemoSummary s = SummariseDemo(runtime, 0.0);
    EXPECT_EQ(s.frames, 600);
    EXPECT_GT(s.spawned, 100);
    EXPECT_GT(s.despawned, 50);
    EXPECT_EQ(s.live, s.spawned - s.despawned);
    EXPECT_NEAR(s.gameSeconds, 10.0, 1e-3);
}

}  // namespace
}  // namespace app
