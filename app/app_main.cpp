#include "app/app_main.h"

#include <chrono>
#include <cstdlib>
#include <ostream>

#include "app/command_line.h"
#include "app/demo.h"
#include "engine/core/runtime.h"

namespace app {
namespace {

constexpr int64_t kDefaultHeadlessFrames = 600;
constexpr double kDefaultHeadlessDt = 1.0 / 60.0;

bool DisplayAvailable() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

int RunHeadless(const AppOptions& options, std::ostream& out) {
    engine::Runtime runtime(engine::RuntimeOptions{.seed = options.seed, .echoLog = false});
    BuildDemoScene(runtime);
    const int64_t frames = options.frames.value_or(kDefaultHeadlessFrames);
    const float dt = static_cast<float>(options.dt.value_or(kDefaultHeadlessDt));
    const auto begin = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < frames; ++i) runtime.Step(dt);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    out << FormatDemoSummary(SummariseDemo(runtime, wall)) << "\n";
    return 0;
}

}  // namespace

int AppMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    AppOptions options;
    if (auto exit = ParseCommandLine(argc, argv, options, out, err)) return *exit;
    if (!options.headless && !DisplayAvailable()) {
        out << "No display (DISPLAY and WAYLAND_DISPLAY are unset): running headless.\n";
    }
    return RunHeadless(options, out);
}

}  // namespace app
