/*
 * Checks that ads.json reaches the Ads service: once with the game's own file, once with a table
 * of good and bad texts, and once with no file. Each run builds a new Runtime, creates its
 * services, sets the content root and only then calls LoadAdsConfig. The result is read back from
 * the Ads service's config, not from the loader.
 */
#include <gmock/gmock.h>

#include "engine/ads/ads.h"
#include "engine/assets/assets_test_support.h"
#include "engine/services/frame_services.h"

namespace engine::assets_test {
namespace {

using ::testing::HasSubstr;

// Reads the real content folder by a relative path, so it must run from the directory that holds
// it. Changing these two settings in the file means changing the numbers here.
TEST(AdsConfigFile, TheGamesSettingsConfigureTheSdk) {
    Runtime runtime;
    engine::CreateFrameServices(runtime);
    runtime.Get<Assets>().SetContentRoot("content");
    std::string error;
    ASSERT_TRUE(runtime.Get<Assets>().LoadAdsConfig(error)) << error;
    const AdsConfig& config = runtime.Get<Ads>().config();
    EXPECT_FLOAT_EQ(config.interstitialLatency, 1.5f);
    EXPECT_FLOAT_EQ(config.fillRate, 1.0f);
}

TEST(AdsConfigFile, KeysLeftOutKeepTheirDefaultsAndBadValuesAreRefused) {
    // An empty reason marks a case that must load; otherwise path and reason are the parts the
    // message must contain.
    struct Case {
        const char* what;
        const char* text;
        std::string path;
        std::string reason;
    };
    // Malformed text has no JSON path yet, so its case expects a line and column in that place.
    const std::vector<Case> cases = {
        {"partial", R"({"fillRate": 0.25, "autoClose": 5})", "", ""},
        {"fill rate above 1", R"({"fillRate": 1.5})", "/fillRate", "from 0 to 1"},
        {"negative latency", R"({"bannerLatency": -1})", "/bannerLatency", "seconds >= 0"},
        {"no time on screen", R"({"autoClose": 0})", "/autoClose", "seconds > 0"},
        {"latency as text", R"({"rewardedLatency": "2"})", "/rewardedLatency",
         "not the string \"2\""},
        {"unknown key", R"({"fill": 1})", "/fill", "unknown key 'fill'"},
        {"not an object", "[]", "", "an object"},
        {"malformed", "{\n\"fillRate\": }", "line 2, column", "malformed JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, so no file is left over from the case before.
        ContentFolder content;
        content.Write("ads.json", c.text);
        Runtime runtime;
        engine::CreateFrameServices(runtime);
        runtime.Get<Assets>().SetContentRoot(content.root());
        std::string error;
        const bool loaded = runtime.Get<Assets>().LoadAdsConfig(error);
        const AdsConfig& config = runtime.Get<Ads>().config();
        if (c.reason.empty()) {
            EXPECT_TRUE(loaded) << error;
            EXPECT_FLOAT_EQ(config.fillRate, 0.25f);
            EXPECT_FLOAT_EQ(config.autoClose, 5.0f);
            // The partial file leaves this key out, so it must equal the value in a default-made
            // config.
            EXPECT_FLOAT_EQ(config.interstitialLatency, AdsConfig{}.interstitialLatency);
            continue;
        }
        EXPECT_FALSE(loaded);
        EXPECT_THAT(error, HasSubstr(content.Name("ads.json") + ": " + c.path));
        EXPECT_THAT(error, HasSubstr(c.reason));
        EXPECT_FLOAT_EQ(config.fillRate, AdsConfig{}.fillRate) << "a refused file changes nothing";
    }
}

// The content root exists but is empty, so this covers the early return for a missing ads.json.
TEST(AdsConfigFile, NoFileIsNoChange) {
    ContentFolder content;
    Runtime runtime;
    engine::CreateFrameServices(runtime);
    runtime.Get<Assets>().SetContentRoot(content.root());
    std::string error;
    EXPECT_TRUE(runtime.Get<Assets>().LoadAdsConfig(error)) << error;
}

}  // namespace
}  // namespace engine::assets_test
