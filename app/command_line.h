#pragma once
// The backstreets command line: what a run is asked to do.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct AppOptions {
    bool headless = false;
    std::optional<int64_t> frames;  // stop after this many frames
    std::optional<double> dt;       // [Units: s] [Limit: > 0] fixed frame time
    uint64_t seed = 1;
    std::string scene;          // empty: build index 0
    std::string dataDir;        // empty: the user's data directory
    std::string content;        // empty: found beside the executable (app/content_location.h)
    std::string script;         // a scenario file: run it headless and report
    std::string autoplay;       // a scenario file: play it in the window, to watch
    std::string record;         // write the run's input and frame times here
    std::string replay;         // play a recorded run back
    std::string screenshot;     // PNG written at screenshotAt seconds
    double screenshotAt = 0.0;  // [Units: s] of unscaled run time
    std::vector<std::string> bakeScenes;  // the `bake SCENE...` subcommand
    bool bake = false;
    bool verbose = false;  // the game's diagnostic lines on the terminal too
};

// The name of the game's log file in its data directory.
inline constexpr const char* kLogFileName = "backstreets.log";

// Exit codes: 0 success; 1 a failed run (a scenario expectation, a replay mismatch, a file
// that cannot be read); 2 a bad command line.
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadCommandLine = 2;

// Parses the command line into `options`. Returns an exit code when the program should stop
// at once (0 after --help, kExitBadCommandLine after a bad flag, with the message written
// to `err`), or nothing when the run should go ahead.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, AppOptions& options,
                                    std::ostream& out, std::ostream& err);

}  // namespace app
