/*
 * Starts real headless sessions on data directories of their own and checks what they leave in the
 * runtime's services. One test stores a setting beforehand and looks for its effect; the other
 * steps some frames and looks at what was not loaded.
 */
#include "app/session.h"

#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/core/quality.h"
#include "engine/core/runtime.h"
#include "engine/navigation/navigation.h"
#include "engine/services/frame_services.h"
#include "engine/storage/settings.h"

namespace app {
namespace {

TEST(Session, StoredGraphicsLevelAppliesWhateverTheFirstScene) {
    // The process id keeps test processes running side by side out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        (std::string("backstreets-session-test-") + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    {
        // The block ends this runtime before the session opens the same directory.
        engine::Runtime runtime;
        engine::CreateFrameServices(runtime);
        runtime.Get<engine::Settings>().Open(dir);
        runtime.Get<engine::Settings>().SetInt("GraphicLevel", 3);
    }
    AppOptions options;
    options.headless = true;
    options.scene = "City";
    options.dataDir = dir.string();
    std::ostringstream err;
    Session session(options, err);
    ASSERT_TRUE(session.ok()) << err.str();
    EXPECT_EQ(session.runtime().Get<engine::Quality>().level(), 3);
    std::filesystem::remove_all(dir);
}

// The title has no walkers and asks no way: it never reads, bakes or caches a navmesh.
TEST(Session, TheTitleNeedsNoNavmesh) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        (std::string("backstreets-session-title-test-") + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    AppOptions options;
    options.headless = true;
    // No scene is named, so the session takes the first of the build list, expected below to be
    // Title.
    options.dataDir = dir.string();
    std::ostringstream err;
    {
        Session session(options, err);
        ASSERT_TRUE(session.ok()) << err.str();
        // Thirty frames of 1/60 s make half a second of game time.
        for (int frame = 0; frame < 30; ++frame) session.Step(1.0f / 60.0f);
        engine::Runtime& runtime = session.runtime();
        EXPECT_EQ(runtime.scenes.GetActiveScene().name, "Title");
        EXPECT_TRUE(runtime.Get<engine::Navigation>().meshLoadPending());
        EXPECT_FALSE(runtime.log.Contains("navmesh"));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace app
