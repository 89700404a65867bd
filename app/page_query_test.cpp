/*
 * Saves a sum of money in a scratch folder, starts a headless session on that folder and parses
 * what PageQuery says about it. This shows that the money travels from disk through the session to
 * the JSON, and that PLAY can be tapped.
 */
#include "app/page_query.h"

#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/session.h"
#include "engine/core/runtime.h"
#include "engine/services/frame_services.h"
#include "engine/storage/settings.h"

namespace app {
namespace {

// The page test taps where the query says a label is: on the title, PLAY is on the screen
// and the money is the saved money.
TEST(PageQuery, TellsTheSceneTheSavedMoneyAndWhereTheLabelsAre) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        (std::string("backstreets-page-query-test-") + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    {
        // This runtime lives in its own scope, so it is gone before the Session opens the same
        // folder.
        engine::Runtime runtime;
        engine::CreateFrameServices(runtime);
        runtime.Get<engine::Settings>().Open(dir);
        runtime.Get<engine::Settings>().SetInt("Money", 250);
    }
    AppOptions options;
    options.headless = true;
    options.dataDir = dir.string();
    std::ostringstream err;
    {
        Session session(options, err);
        ASSERT_TRUE(session.ok()) << err.str();
        for (int frame = 0; frame < 10; ++frame) session.Step(1.0f / 60.0f);
        const auto page = nlohmann::json::parse(PageQuery(session.runtime()));
        EXPECT_EQ(page["scene"], "Title");
        EXPECT_EQ(page["money"], 250);
        EXPECT_EQ(page["hash"].get<std::string>().size(), 16u);
        EXPECT_EQ(page["gamepad"], "");  // none given: a run without a pad
        const float width = page["width"], height = page["height"];
        // Without this flag the loop would pass when no PLAY label is listed.
        bool play = false;
        for (const auto& text : page["texts"]) {
            if (text["text"] != "PLAY") continue;
            play = true;
            // The label's centre is tested, as that is where a tap would land.
            const float x = text["x"].get<float>() + text["w"].get<float>() / 2;
            const float y = text["y"].get<float>() + text["h"].get<float>() / 2;
            EXPECT_GT(x, 0);
            EXPECT_LT(x, width);
            EXPECT_GT(y, 0);
            EXPECT_LT(y, height);
        }
        EXPECT_TRUE(play) << page.dump();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace app
