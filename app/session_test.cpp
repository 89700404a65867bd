#include "app/session.h"

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/core/quality.h"
#include "engine/core/runtime.h"
#include "engine/storage/settings.h"

namespace app {
namespace {

TEST(Session, StoredGraphicsLevelAppliesWhateverTheFirstScene) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "backstreets-session-test";
    std::filesystem::remove_all(dir);
    {
        engine::Runtime runtime;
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

}  // namespace
}  // namespace app
