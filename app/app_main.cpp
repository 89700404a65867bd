#include "app/app_main.h"

#include <cstdlib>
#include <ostream>

#include "app/command_line.h"
#include "app/session.h"
#include "app/scenario_run.h"
#include "app/bake.h"
#ifdef BACKSTREETS_HAS_WINDOW
#include "app/window_run.h"
#endif

namespace app {
namespace {

constexpr int64_t kDefaultHeadlessFrames = 600;
constexpr double kDefaultHeadlessDt = 1.0 / 60.0;

bool DisplayAvailable() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An explicit SDL video driver (offscreen, x11, ...) is taken as a request for a window.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return (display && *display) || (wayland && *wayland) || (driver && *driver);
}

int RunHeadless(const AppOptions& options, std::ostream& out, std::ostream& err) {
    Session session(options, err);
    if (!session.ok()) return kExitFailure;
    const int64_t frames = session.replayFramesLeft().value_or(options.frames.value_or(kDefaultHeadlessFrames));
    const float dt = static_cast<float>(options.dt.value_or(kDefaultHeadlessDt));
    for (int64_t i = 0; i < frames; ++i) session.Step(dt);
    return session.Finish(out);
}

}  // namespace

int AppMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    AppOptions options;
    if (auto exit = ParseCommandLine(argc, argv, options, out, err)) return *exit;
    if (options.bake) return RunBake(options, out, err);
    if (!options.script.empty()) return RunScenarioFile(options, out, err);
    if (!options.headless) {
#ifdef BACKSTREETS_HAS_WINDOW
        if (DisplayAvailable()) {
            if (auto exit = RunWindow(options, out, err)) return *exit;
            if (!options.screenshot.empty()) return kExitNoWindow;
            out << "No window could be opened: running headless.\n";
        } else {
            out << "No display (DISPLAY and WAYLAND_DISPLAY are unset): running headless.\n";
        }
#else
        out << "This build has no window: running headless.\n";
#endif
    }
    if (!options.screenshot.empty()) {
        err << "backstreets: --screenshot needs a window (run without --headless; with no display, set "
               "SDL_VIDEODRIVER=offscreen)\n";
        return kExitBadCommandLine;
    }
    return RunHeadless(options, out, err);
}

}  // namespace app
