/*
 * Runs ParseCommandLine in-process and checks what it fills in, what it prints and which exit code
 * it returns. Parse plays the part of the shell: it adds the program name, passes the arguments on
 * and captures both output streams in a Parsed. An empty `exit` means the run should go ahead, so
 * the tests of accepted command lines assert that before they look at the options.
 */
#include "app/command_line.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

struct Parsed {
    std::optional<int> exit;
    AppOptions options;
    std::string out;
    std::string err;
};

Parsed Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "backstreets");
    std::vector<const char*> argv;
    // The pointers are taken after the program name is in place: a later insert could move the
    // strings and leave argv dangling. They stay valid for the call since `args` is a by-value
    // parameter.
    for (const auto& a : args) argv.push_back(a.c_str());
    Parsed parsed;
    std::ostringstream out, err;
    parsed.exit =
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed.options, out, err);
    parsed.out = out.str();
    parsed.err = err.str();
    return parsed;
}

TEST(CommandLine, ReadsEveryRunFlag) {
    const Parsed p = Parse({"--headless", "--frames", "30", "--dt", "0.02", "--seed", "7",
                            "--scene", "City", "--data-dir", "/tmp/x", "--record", "run.rec",
                            "--screenshot", "a.png", "--screenshot-at", "1.5"});
    ASSERT_FALSE(p.exit) << p.err;
    EXPECT_TRUE(p.options.headless);
    EXPECT_EQ(p.options.frames, 30);
    EXPECT_DOUBLE_EQ(*p.options.dt, 0.02);
    EXPECT_EQ(p.options.seed, 7u);
    EXPECT_EQ(p.options.scene, "City");
    EXPECT_EQ(p.options.dataDir, "/tmp/x");
    EXPECT_EQ(p.options.record, "run.rec");
    EXPECT_EQ(p.options.screenshot, "a.png");
    EXPECT_DOUBLE_EQ(p.options.screenshotAt, 1.5);
    EXPECT_FALSE(p.options.bake);
}

TEST(CommandLine, DefaultsLeaveFramesAndFrameTimeToTheMode) {
    const Parsed p = Parse({});
    ASSERT_FALSE(p.exit);
    EXPECT_FALSE(p.options.frames);
    EXPECT_FALSE(p.options.dt);
    EXPECT_FALSE(p.options.headless);
}

TEST(CommandLine, BakeTakesSceneNames) {
    const Parsed p = Parse({"bake", "City", "Mission1New"});
    ASSERT_FALSE(p.exit) << p.err;
    EXPECT_TRUE(p.options.bake);
    EXPECT_EQ(p.options.bakeScenes, (std::vector<std::string>{"City", "Mission1New"}));
}

TEST(CommandLine, HelpListsFlagsAndExitsZero) {
    const Parsed p = Parse({"--help"});
    // An empty optional does not equal 0, so this also fails when parsing would let the run go
    // ahead.
    EXPECT_EQ(p.exit, 0);
    for (const char* flag : {"--headless", "--frames", "--dt", "--seed", "--scene", "--data-dir",
                             "--content", "--script", "--autoplay", "--record", "--replay",
                             "--screenshot", "--screenshot-at", "bake"}) {
        EXPECT_NE(p.out.find(flag), std::string::npos) << flag;
    }
}

TEST(CommandLine, BadCommandLinesExitTwoWithAMessage) {
    // Unknown flags and bad values, a flag without its value, files that cannot be opened, flags
    // that clash (--record with --replay) and flags that lack their partner (--screenshot-at
    // without --screenshot).
    const std::vector<std::vector<std::string>> cases = {
        {"--no-such-flag"},
        {"--frames", "many"},
        {"--frames", "-3"},
        {"--frames", "-1"},
        {"--record", "/no/such/directory/run.rec"},
        {"--dt", "0"},
        {"--dt", "-0.1"},
        {"--seed"},
        {"--record", "a.rec", "--replay", "CMakeLists.txt"},
        {"--replay", "/no/such/recording"},
        {"--script", "/no/such/scenario.json"},
        {"--autoplay", "/no/such/scenario.json"},
        {"--autoplay", "CMakeLists.txt", "--script", "CMakeLists.txt"},
        {"--autoplay", "CMakeLists.txt", "--seed", "3"},
        {"--screenshot-at", "2"},
        {"bake"},
    };
    for (const auto& args : cases) {
        const Parsed p = Parse(args);
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(p.exit, kExitBadCommandLine) << joined;
        EXPECT_NE(p.err.find("backstreets:"), std::string::npos) << joined;
        EXPECT_NE(p.err.find("--help"), std::string::npos) << joined;
        // Caps the refusal at 299 characters, room for a message but not for a long listing.
        EXPECT_LT(p.err.size(), 300u) << joined << p.err;
    }
}

}  // namespace
}  // namespace app
