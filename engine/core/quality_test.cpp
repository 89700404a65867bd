/*
 * Checks that draw distance and resolution scale do not fall as the index rises, and that a bad
 * index leaves the selection alone.
 */
#include "engine/core/quality.h"

#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

using QualityTest = testing::RuntimeFixture;

TEST_F(QualityTest, LevelsRiseInCostAndAnUnknownIndexChangesNothing) {
    Quality& quality = runtime.Get<Quality>();
    ASSERT_EQ(quality.levels().size(), 4u);
    for (size_t i = 1; i < quality.levels().size(); ++i) {
        EXPECT_GE(quality.levels()[i].drawDistance, quality.levels()[i - 1].drawDistance);
        EXPECT_GE(quality.levels()[i].resolutionScale, quality.levels()[i - 1].resolutionScale);
    }
    quality.SetLevel(3);
    EXPECT_EQ(quality.current().name, "Ultra");
    // Taken after a valid selection, so a later rise could come only from the two rejected calls:
    // 4 is just past the end, -1 below the start.
    const int version = quality.version();
    quality.SetLevel(4);
    quality.SetLevel(-1);
    EXPECT_EQ(quality.level(), 3);
    EXPECT_EQ(quality.version(), version);
    EXPECT_TRUE(Logged("there is no level 4 (levels are 0 to 3)"));
    quality.SetLevel(0);
    EXPECT_EQ(quality.current().shadows, ShadowQuality::Off);
}

}  // namespace
}  // namespace engine
