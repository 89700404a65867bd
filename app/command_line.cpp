#include "app/command_line.h"

#include <ostream>

#include <CLI/CLI.hpp>

namespace app {

std::optional<int> ParseCommandLine(int argc, const char* const* argv, AppOptions& options,
                                    std::ostream& out, std::ostream& err) {
    CLI::App cli{"Backstreets: an open-world crime and driving game.", "backstreets"};
    cli.option_defaults()->always_capture_default();

    cli.add_flag("--headless", options.headless, "No window: run the frame loop only");
    auto* frames = cli.add_option("--frames", options.frames, "Stop after N frames")
        ->type_name("N")
        ->check(CLI::NonNegativeNumber);
    auto* dt = cli.add_option("--dt", options.dt,
                   "Fixed frame time in seconds (default 1/60 headless, real time in a window)")
        ->type_name("SECONDS")
        ->check(CLI::PositiveNumber);
    auto* seed = cli.add_option("--seed", options.seed, "Seed of the run's random numbers")->type_name("N");
    auto* scene = cli.add_option("--scene", options.scene, "Start in this scene instead of build index 0")
        ->type_name("NAME");
    cli.add_option("--data-dir", options.dataDir, "Where saved progress lives")->type_name("DIR");
    auto* script = cli.add_option("--script", options.script,
                                  "Run a scenario file headless and print a JSON report")
                       ->type_name("FILE")
                       ->check(CLI::ExistingFile);
    auto* record = cli.add_option("--record", options.record,
                                  "Record the run's input and frame times to FILE")
                       ->type_name("FILE");
    auto* replay = cli.add_option("--replay", options.replay,
                                  "Play back a recorded run (its seed, scene, frame times and input) and check its final state")
                       ->type_name("FILE")
                       ->check(CLI::ExistingFile);
    record->excludes(replay);
    replay->excludes(script);
    // A replay takes these from its recording.
    for (CLI::Option* fromRecording : {frames, dt, seed, scene}) replay->excludes(fromRecording);
    // A scenario file sets its own scene, seed and frame time.
    for (CLI::Option* fromScenario : {seed, scene, dt}) script->excludes(fromScenario);
    auto* screenshot = cli.add_option("--screenshot", options.screenshot,
                                      "Write a PNG screenshot of the frame at --screenshot-at")
                           ->type_name("FILE");
    cli.add_option("--screenshot-at", options.screenshotAt,
                   "Seconds into the run for --screenshot (default 0: the first frame)")
        ->type_name("SECONDS")
        ->check(CLI::NonNegativeNumber)
        ->needs(screenshot);

    CLI::App* bake = cli.add_subcommand("bake", "Bake the navigation meshes of scenes into content/navmesh/");
    bake->add_option("scene", options.bakeScenes, "Scene names")->required()->type_name("SCENE...");

    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        out << cli.help();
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
