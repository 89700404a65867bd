/*
 * Turns the command line into one way of running the game: a bake, a scripted scenario, autoplay,
 * a window, or a plain headless session. AppMain tests these in a fixed order and returns from the
 * first that applies, so that order decides which option wins when several are given. The window
 * runners return an optional exit code, and an empty one sends control on to the headless path.
 * Output and error streams are passed down from AppMain, so a caller can capture what these
 * functions print.
 */
#include "app/app_main.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/bake.h"
#include "app/command_line.h"
#include "app/content_location.h"
#include "app/scenario_run.h"
#include "app/session.h"
#ifdef BACKSTREETS_HAS_WINDOW
#include "app/window_run.h"
#endif
#include "engine/core/application.h"
#include "engine/core/runtime.h"
#include "engine/platform/platform.h"

namespace app {
namespace {

// With the default step of 1/60 s, 600 frames come to 10 s of stepped time.
constexpr int64_t kDefaultHeadlessFrames = 600;
// Played when there is no display and the command line asks for nothing in particular: a
// scenario file in the content directory.
constexpr const char* kDemoScript = "demo.json";
constexpr double kDefaultHeadlessDt = 1.0 / 60.0;

#ifdef BACKSTREETS_HAS_WINDOW
bool DisplayAvailable() {
    if (engine::platform::kBrowser) return true;  // the page's canvas
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An explicit SDL video driver (offscreen, x11, ...) is taken as a request for a window.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // A variable that is set but empty counts as absent. The pointer is tested first because
    // getenv returns null for an unset name.
    return (display && *display) || (wayland && *wayland) || (driver && *driver);
}
#endif

int RunHeadless(const AppOptions& options, std::ostream& out, std::ostream& err) {
    Session session(options, err);
    if (!session.ok()) return kExitFailure;
    // A replay's own remaining length wins over the frames option, which wins over the default.
    const int64_t frames =
        session.replayFramesLeft().value_or(options.frames.value_or(kDefaultHeadlessFrames));
    const float dt = static_cast<float>(options.dt.value_or(kDefaultHeadlessDt));
    for (int64_t i = 0; i < frames; ++i) {
        session.Step(dt);
        // Tested after the step, so the frame that asks to quit is still completed, and Finish
        // below still decides the exit code.
        if (session.runtime().Get<engine::Application>().quitRequested()) break;
    }
    return session.Finish(out);
}

// Gives an empty path when no content directory is found. The error text is dropped here, so
// callers must test for the empty path.
std::filesystem::path DemoScript(const AppOptions& options) {
    std::string error;
    const std::filesystem::path content = FindContentDirectory(options.content, error);
    return content.empty() ? std::filesystem::path{} : content / kDemoScript;
}

bool WantsDemo(const AppOptions& options) {
    // An option that shapes a run (scene, length, step, recording, replay, screenshot) rules the
    // demo out, since the demo would ignore that wish.
    if (!options.scene.empty() || options.frames || options.dt || !options.record.empty() ||
        !options.replay.empty() || !options.screenshot.empty())
        return false;
    std::error_code ec;
    const std::filesystem::path script = DemoScript(options);
    // The error_code overload keeps exists from throwing; a path that cannot be examined then
    // reads as no demo.
    return !script.empty() && std::filesystem::exists(script, ec);
}

// Runs the demo scenario and tells what happened in it: each check with its game time, then
// what the game logged (a line repeated in a row is counted, not printed again).
int RunDemo(const AppOptions& options, std::ostream& out, std::ostream& err) {
    // Works on a copy, because the caller's options are const and the demo differs from them only
    // in its script.
    AppOptions demo = options;
    demo.script = DemoScript(options).string();
    std::ostringstream reportText;
    const int exit = RunScenarioFile(demo, reportText, err);
    // Parsing with exceptions off gives a discarded value for malformed text. Such output is
    // passed through unchanged below, with the run's own exit code.
    const nlohmann::json report = nlohmann::json::parse(reportText.str(), nullptr, false);
    if (report.is_discarded() || !report.is_object()) {
        out << reportText.str();
        return exit;
    }
    out << "Demo (" << demo.script
        << "): the title, the city, a walk for money, a drive, out and into the water.\n";
    for (const auto& check : report.value("expectations", nlohmann::json::array())) {
        // A passed check at 3.5 s starts with "   3.50 s  ok"; the padding keeps the columns
        // aligned up to 9999.99 s.
        out << fmt::format("{:7.2f} s  {}  {}", check.value("time", 0.0),
                           check.value("passed", false) ? "ok  " : "FAIL",
                           check.value("expect", nlohmann::json::object()).dump());
        if (check.contains("actual")) out << "  (" << check["actual"].dump() << ")";
        out << "\n";
    }
    out << "The game's log:\n";
    std::string last;
    int repeats = 0;
    // Prints the pending line with its count. The log A, A, B gives "A  (x2)" and then "B". The
    // count, not the text, tells whether a line is pending, as a log text may itself be empty.
    auto flush = [&] {
        if (repeats == 0) return;
        out << "  " << last;
        if (repeats > 1) out << "  (x" << repeats << ")";
        out << "\n";
    };
    for (const auto& line : report.value("log", nlohmann::json::array())) {
        std::string text = line.value("text", "");
        if (repeats > 0 && text == last) {
            ++repeats;
            continue;
        }
        flush();
        last = std::move(text);
        repeats = 1;
    }
    // The last run of lines is still pending when the loop ends.
    flush();
    out << fmt::format("Demo {}: scene {}, {:.1f} s of game time.\n",
                       exit == 0 ? "finished" : "FAILED", report.value("scene", ""),
                       report.value("time", 0.0));
    return exit;
}

}  // namespace

int AppMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    AppOptions options;
    // A returned code means the program ends here, before any mode is chosen.
    if (auto exit = ParseCommandLine(argc, argv, options, out, err)) return *exit;
    if (options.bake) return RunBake(options, out, err);
    if (!options.script.empty()) return RunScenarioFile(options, out, err);
    if (!options.autoplay.empty()) {
#ifdef BACKSTREETS_HAS_WINDOW
        if (DisplayAvailable()) {
            if (auto exit = RunAutoplay(options, out, err)) return *exit;
        } else {
            out << "No display (DISPLAY and WAYLAND_DISPLAY are unset): playing the scenario "
                   "headless.\n";
        }
#else
        out << "This build has no window: playing the scenario headless.\n";
#endif
        // From here autoplay is an ordinary scripted run: its scenario becomes the script.
        AppOptions headless = options;
        headless.script = options.autoplay;
        headless.autoplay.clear();
        return RunScenarioFile(headless, out, err);
    }
    if (!options.headless) {
#ifdef BACKSTREETS_HAS_WINDOW
        if (DisplayAvailable()) {
            if (auto exit = RunWindow(options, out, err)) return *exit;
            // A screenshot needs the window, so a failed window ends the run here instead of
            // falling back to headless.
            if (!options.screenshot.empty()) return kExitNoWindow;
            out << "No window could be opened: running headless.\n";
        } else {
            out << "No display (DISPLAY and WAYLAND_DISPLAY are unset): running headless.\n";
            if (WantsDemo(options)) return RunDemo(options, out, err);
        }
#else
        out << "This build has no window: running headless.\n";
        if (WantsDemo(options)) return RunDemo(options, out, err);
#endif
    }
    // Reached with a screenshot wanted when headless was asked for, no display was found, or the
    // build has no window.
    if (!options.screenshot.empty()) {
        err << "backstreets: --screenshot needs a window (run without --headless; with no display, "
               "set "
               "SDL_VIDEODRIVER=offscreen)\n";
        return kExitBadCommandLine;
    }
    return RunHeadless(options, out, err);
}

}  // namespace app
