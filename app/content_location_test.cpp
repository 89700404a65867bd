/*
 * Checks the search for game content, first through FindContentDirectory and then through whole
 * headless runs of AppMain. The tests change process-wide state, the working directory and an
 * environment variable, and put it back themselves, so that later tests in the same process are
 * not affected.
 */
#include "app/content_location.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "app/app_main.h"
#include "app/command_line.h"

namespace app {
namespace {

// Runs the game with saved progress of its own (never the player's, never another test's).
int RunGame(std::vector<const char*> args, std::string& out, std::string& err) {
    // The process id keeps test processes that run side by side apart.
    const std::string dataDir = (std::filesystem::temp_directory_path() /
                                 ("backstreets-content-test-" + std::to_string(::getpid())))
                                    .string();
    args.insert(args.begin(), "backstreets");
    args.push_back("--data-dir");
    // Points into `dataDir`, which lives until AppMain has returned.
    args.push_back(dataDir.c_str());
    std::ostringstream o, e;
    const int exit = AppMain(static_cast<int>(args.size()), args.data(), o, e);
    out = o.str();
    err = e.str();
    return exit;
}

TEST(ContentLocation, FoundWithoutTheWorkingDirectory) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path("/");
    std::string error;
    const std::filesystem::path found = FindContentDirectory("", error);
    // Restored before the assertions, because a failed ASSERT leaves the test at once.
    std::filesystem::current_path(before);
    ASSERT_FALSE(found.empty()) << error;
    EXPECT_TRUE(std::filesystem::exists(found / "build.json"));
    EXPECT_TRUE(found.is_absolute());
}

TEST(ContentLocation, AnExplicitChoiceWithoutContentIsAnError) {
    std::string error;
    EXPECT_TRUE(FindContentDirectory("/no/such/content", error).empty());
    EXPECT_NE(error.find("--content /no/such/content"), std::string::npos) << error;

    setenv(kContentEnvironmentVariable, "/no/such/place", 1);
    error.clear();
    EXPECT_TRUE(FindContentDirectory("", error).empty());
    EXPECT_NE(error.find("BACKSTREETS_CONTENT=/no/such/place"), std::string::npos) << error;
    // The flag wins over the variable.
    EXPECT_FALSE(FindContentDirectory("content", error).empty());
    unsetenv(kContentEnvironmentVariable);
}

TEST(ContentLocation, RunsRefuseMissingContentAndUnknownScenesOnce) {
    std::string out, err;
    EXPECT_EQ(RunGame({"--headless", "--frames", "1", "--content", "/no/such/content"}, out, err),
              kExitFailure);
    EXPECT_NE(err.find("no build.json"), std::string::npos) << err;

    EXPECT_EQ(RunGame({"--headless", "--frames", "1", "--scene", "DoesNotExist"}, out, err),
              kExitFailure);
    const size_t first = err.find("DoesNotExist");
    ASSERT_NE(first, std::string::npos) << err;
    // Looks for a second prefix, starting one character past the first. With no prefix at all npos
    // + 1 wraps to 0, and the search finds nothing either.
    EXPECT_EQ(err.find("backstreets:", err.find("backstreets:") + 1), std::string::npos)
        << "reported twice: " << err;
    EXPECT_NE(err.find("City"), std::string::npos) << "the known scenes are named: " << err;
    EXPECT_EQ(err.find("/:"), std::string::npos) << err;
}

}  // namespace
}  // namespace app
