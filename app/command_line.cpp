/*
 * Turns the command line into an AppOptions and decides whether the program goes on. The flags,
 * their checks and the combinations that are refused are declared first, bound to the caller's
 * fields; a single parse then fills those fields and runs the checks. An empty result means carry
 * on, while a number is the exit code to leave with once help, the version or an error has been
 * printed. The validators keep to CLI11's contract: an empty string accepts the text, and anything
 * else is the error shown.
 */
#include "app/command_line.h"

#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>

#include <CLI/CLI.hpp>

namespace app {
namespace {

// CLI11's own range check prints the type's whole range (a 300-digit bound for a double).
const CLI::Validator kFrameCount(
    [](const std::string& text) -> std::string {
        try {
            size_t used = 0;
            const long long value = std::stoll(text, &used);
            // `used` is how far the number reached, so trailing text is refused: "12x" gives 12
            // with `used` 2 against a size of 3. Text with no number in it, or one too big for
            // long long, makes stoll throw and ends at the message below.
            if (used == text.size() && value >= 0) return {};
        } catch (const std::exception&) {
        }
        return "'" + text + "' is not a number of frames (a whole number, 0 or more)";
    },
    "N");

// Seconds above 0 (or from 0 when `fromZero`), told in one line.
CLI::Validator Seconds(bool fromZero) {
    // `fromZero` is copied into the lambda because the check runs during the parse, after this
    // call has returned.
    return CLI::Validator(
        [fromZero](const std::string& text) -> std::string {
            try {
                size_t used = 0;
                const double value = std::stod(text, &used);
                // The bounds also stop words that stod reads as numbers: "nan" fails the lower one
                // and "inf" the upper. "0" passes only with `fromZero`.
                if (used == text.size() && (fromZero ? value >= 0.0 : value > 0.0) && value < 1e9)
                    return {};
            } catch (const std::exception&) {
            }
            return "'" + text + "' is not a time in seconds " + (fromZero ? "from 0" : "above 0");
        },
        "SECONDS");
}

// A recording is written at the end of the run: a path that cannot be written is refused
// before the run rather than after it.
const CLI::Validator kWritableFile(
    [](const std::string& path) -> std::string {
        std::error_code ec;
        const bool existed = std::filesystem::exists(path, ec);
        {
            // Append mode creates a missing file but keeps what an existing one holds; truncating
            // here would lose an earlier recording even if the parse then failed. The inner block
            // closes the probe before the removal below.
            std::ofstream probe(path, std::ios::app);
            if (!probe) return "cannot write to '" + path + "'";
        }
        if (!existed) std::filesystem::remove(path, ec);
        return {};
    },
    "FILE");

}  // namespace

// Use `options` only when the result is empty: a parse that fails may already have filled some of
// the fields.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, AppOptions& options,
                                    std::ostream& out, std::ostream& err) {
    CLI::App cli{"Backstreets: an open-world crime and driving game.", "backstreets"};
    cli.footer(
        "The game's log is backstreets.log in the data directory (the previous one is "
        "backstreets.log.1); F12 screenshots go to $XDG_PICTURES_DIR/Backstreets, else "
        "~/Pictures/Backstreets.");
    // Has to come before the options are added, since each takes these defaults when it is
    // created. Help then shows the value a field held at that moment.
    cli.option_defaults()->always_capture_default();

    cli.add_flag("--headless", options.headless, "No window: run the frame loop only");
    auto* frames = cli.add_option("--frames", options.frames, "Stop after N frames")
                       ->type_name("N")
                       ->check(kFrameCount);
    auto* dt =
        cli.add_option("--dt", options.dt,
                       "Fixed frame time in seconds (default 1/60 headless, real time in a window)")
            ->type_name("SECONDS")
            ->check(Seconds(false));
    auto* seed =
        cli.add_option("--seed", options.seed, "Seed of the run's random numbers")->type_name("N");
    auto* scene =
        cli.add_option("--scene", options.scene, "Start in this scene instead of build index 0")
            ->type_name("NAME");
    cli.add_option("--data-dir", options.dataDir,
                   "Where saved progress and the game's log (backstreets.log) live (default "
                   "$XDG_DATA_HOME/backstreets, else ~/.local/share/backstreets)")
        ->type_name("DIR");
    cli.add_flag("--verbose", options.verbose,
                 "Print the game's own diagnostic lines too (they always go to the log file)");
    cli.set_version_flag("--version", std::string("backstreets ") + BACKSTREETS_VERSION);
    cli.add_option(
           "--content", options.content,
           "Where the game's content is (default: beside the executable or its install prefix; "
           "also the environment variable BACKSTREETS_CONTENT)")
        ->type_name("DIR");
    auto* script = cli.add_option("--script", options.script,
                                  "Run a scenario file headless and print a JSON report")
                       ->type_name("FILE")
                       ->check(CLI::ExistingFile);
    auto* autoplay =
        cli.add_option(
               "--autoplay", options.autoplay,
               "Play a scenario file in the window at real speed, to watch (the bot's steps "
               "play as a person does)")
            ->type_name("FILE")
            ->check(CLI::ExistingFile);
    autoplay->excludes(script);
    auto* record =
        cli.add_option("--record", options.record, "Record the run's input and frame times to FILE")
            ->type_name("FILE")
            ->check(kWritableFile);
    auto* replay = cli.add_option("--replay", options.replay,
                                  "Play back a recorded run (its seed, scene, frame times and "
                                  "input) and check its final state")
                       ->type_name("FILE")
                       ->check(CLI::ExistingFile);
    // A recording may be made of a scenario run, but not of a replay.
    record->excludes(replay);
    replay->excludes(script);
    replay->excludes(autoplay);
    // A replay takes these from its recording.
    for (CLI::Option* fromRecording : {frames, dt, seed, scene}) replay->excludes(fromRecording);
    // A scenario file sets its own scene, seed and frame time.
    for (CLI::Option* fromScenario : {seed, scene, dt}) {
        // `--frames` is not in this list, so it can still be given with a scenario, though not
        // with a replay.
        script->excludes(fromScenario);
        autoplay->excludes(fromScenario);
    }
    auto* screenshot = cli.add_option("--screenshot", options.screenshot,
                                      "Write a PNG screenshot of the frame at --screenshot-at")
                           ->type_name("FILE");
    cli.add_option("--screenshot-at", options.screenshotAt,
                   "Seconds into the run for --screenshot (default 0: the first frame)")
        ->type_name("SECONDS")
        ->check(Seconds(true))
        ->needs(screenshot);

    CLI::App* bake =
        cli.add_subcommand("bake", "Bake the navigation meshes of scenes into content/navmesh/");
    // Required only once `bake` itself is given; a plain run needs no scene name.
    bake->add_option("scene", options.bakeScenes, "Scene names")->required()->type_name("SCENE...");

    // CLI11 reports help and version requests as exceptions derived from ParseError, so their
    // handlers must stand before the general one, or `--help` would end as a bad command line.
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        out << cli.help();
        return 0;
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << "\n";
        return 0;
    } catch (const CLI::CallForAllHelp& e) {
        out << cli.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "backstreets: " << e.what() << "\n"
            << "Run 'backstreets --help' for the list of flags.\n";
        return kExitBadCommandLine;
    }
    options.bake = bake->parsed();
    return std::nullopt;
}

}  // namespace app
