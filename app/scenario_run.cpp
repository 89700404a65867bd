/*
 * Takes one scenario file from disk to a JSON report on `out` and an exit code. It builds a
 * runtime, checks the script against the registered types, prepares a data directory with the
 * preset settings, loads the first scene and then hands the frame loop to RunScenario. That order
 * matters, since each stage reads what the one before has set up. A failure on the way ends in
 * Refuse, which prints a small report of its own. Recording, state tracing, the caller's presenter
 * and screenshots are attached to the loop through ScenarioHooks.
 */
#include "app/scenario_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/app_main.h"
#include "app/content_location.h"
#include "app/recording.h"
#include "app/scenario.h"
#include "app/session.h"
#include "app/state_hash.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/audio/audio.h"
#include "engine/core/json_text.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/input/input_record.h"
#include "engine/services/frame_services.h"
#include "engine/storage/data_directory_lock.h"
#include "engine/storage/settings.h"
#include "game/register.h"
#ifdef BACKSTREETS_HAS_WINDOW
#include "app/window_run.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"
#endif

namespace app {
namespace {

using nlohmann::json;

// Writes the message to `err` for people and a JSON object with "passed": false to `out`, so a
// program reading `out` can test the same key as in a full report. Bytes that are not UTF-8 are
// replaced, because dump would otherwise throw on them. Returns the exit code, which lets callers
// return the call directly.
int Refuse(const std::string& file, const std::string& message, std::ostream& out,
           std::ostream& err) {
    err << "backstreets: " << message << "\n";
    out << json{{"scenario", file}, {"passed", false}, {"error", message}}.dump(
               2, ' ', false, json::error_handler_t::replace)
        << "\n";
    return kExitFailure;
}

// Searches from the newest line back. LoadNow gives just a false on failure, so the reason has to
// come from the log.
std::string LastLoggedError(const engine::Runtime& runtime) {
    const auto lines = runtime.log.Lines();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->level == engine::LogLevel::Error) return it->text;
    }
    return "unknown reason";
}

// Removes the run's temporary data directory however the run ends.
struct TemporaryDirectory {
    // Stays empty when the user named a data directory, which is then left in place.
    std::filesystem::path path;
    ~TemporaryDirectory() {
        // The error_code overload keeps remove_all from throwing out of the destructor.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

#ifdef BACKSTREETS_HAS_WINDOW
// A hidden window on SDL's offscreen driver, opened at the first screenshot step.
class OffscreenCamera {
public:
    bool Shoot(engine::Runtime& runtime, const std::string& file, std::string& error) {
        // Testing the renderer, which is made last, means that a failed opening is tried again in
        // full at the next screenshot.
        if (!renderer_) {
            engine::WindowOptions options;
            options.hidden = true;
            options.vsync = false;
            options.videoDriver = "offscreen";
            window_ = engine::Window::Open(options, error);
            if (!window_) return false;
            renderer_ = engine::Renderer::Create(*window_, error);
            if (!renderer_) return false;
        }
        renderer_->DrawFrame(runtime, FrameOptionsFor(runtime));
        return renderer_->SaveScreenshot(file, error);
    }

private:
    // The renderer is created on the window, so it is declared second and destroyed first.
    std::unique_ptr<engine::Window> window_;
    std::unique_ptr<engine::Renderer> renderer_;
};
#endif

}  // namespace

int RunScenarioFile(const AppOptions& options, std::ostream& out, std::ostream& err,
                    const FramePresenter& present) {
    // The autoplay file wins when both are given.
    const std::string& file = options.autoplay.empty() ? options.script : options.autoplay;
    std::ifstream in(file);
    if (!in) return Refuse(file, file + ": cannot read the file", out, err);
    std::stringstream text;
    text << in.rdbuf();
    json root;
    if (engine::JsonTextError error; !engine::ParseJsonText(text.str(), root, error))
        return Refuse(file, fmt::format("{}: {}: {}", file, error.where, error.reason), out, err);

    // This seed is a placeholder until the scenario has been parsed; the real one is set before
    // the scene loads, so random numbers drawn during loading follow it too.
    engine::Runtime runtime(engine::RuntimeOptions{.seed = 1, .echoLog = false});
    engine::CreateFrameServices(runtime);
    // Scenarios are headless: no sound, even where there is a sound card (one played in the
    // window to watch has its sound).
    if (options.autoplay.empty()) runtime.Get<engine::Audio>().OpenSilent();
    // Must come before ParseScenario, which looks up component types, fields and operations in
    // this registry.
    game::RegisterGameComponents(runtime.Get<engine::ComponentRegistry>());
    std::string error;
    const std::filesystem::path content = FindContentDirectory(options.content, error);
    if (content.empty()) return Refuse(file, error, out, err);
    UseContentDirectory(runtime, content);
    auto& assets = runtime.Get<engine::Assets>();
    if (!assets.Install(error)) return Refuse(file, error, out, err);
    std::optional<Scenario> scenario = ParseScenario(root, file, runtime, error);
    if (!scenario) return Refuse(file, error, out, err);
    runtime.random.Seed(scenario->seed);

    // Declared before the lock below, so on return the lock is released first and the directory
    // removed after it.
    TemporaryDirectory temporary;
    std::filesystem::path dataDir = options.dataDir;
    if (dataDir.empty()) {
        temporary.path = MakeTemporaryDataDirectory(error);
        if (temporary.path.empty()) return Refuse(file, error, out, err);
        dataDir = temporary.path;
    }
    const auto dataLock = engine::DataDirectoryLock::Take(dataDir, error);
    if (!dataLock) return Refuse(file, error, out, err);
    runtime.Get<engine::Settings>().Open(dataDir);
    // The preset goes over whatever the directory already stores. The graphics level is applied
    // after it, and the scene loads later still, so both see the preset values.
    PresetSettings(runtime, scenario->settings);
    ApplyStoredGraphicsLevel(runtime);

    // From here on the resolved name is used, so a recording names the scene even when the script
    // left it out.
    std::string scene = scenario->scene;
    if (scene.empty() && !runtime.scenes.buildList().empty())
        scene = runtime.scenes.buildList().front();
    if (scene.empty())
        return Refuse(file,
                      fmt::format("{}: /scene: no scene named and the build list is empty", file),
                      out, err);
    if (!runtime.scenes.LoadNow(scene))
        return Refuse(file, fmt::format("{}: /scene: {}", file, LastLoggedError(runtime)), out,
                      err);

    // Recording a scenario run gives a replay file that plays the same input without the script.
    std::unique_ptr<Recording> recording;
    if (!options.record.empty()) {
        recording = std::make_unique<Recording>();
        recording->seed = scenario->seed;
        recording->scene = scene;
        // Takes the whole store, so values already in the data directory are recorded along with
        // the preset.
        recording->settings = ReportSettings(runtime);
        // Input recording starts before the first step runs, so it covers the same frames as the
        // times collected by onFrame.
        runtime.Get<engine::Input>().StartRecording();
    }

    ScenarioHooks hooks;
    if (recording) hooks.onFrame = [&](float dt) { recording->frameTimes.push_back(dt); };
    // Comparing two builds (the native and the WebAssembly one): BACKSTREETS_STATE_TRACE=DIR
    // writes each frame's state hash to DIR/hashes.txt, and the whole state of the frames
    // listed in BACKSTREETS_STATE_DUMP_FRAMES ("805,806") to DIR/frame-N.txt.
    std::ofstream traceHashes;
    std::set<int64_t> dumpFrames;
    std::filesystem::path traceDir;
    // An empty variable counts as unset. The dump list is read only when tracing is on, as the
    // dumps go into the same directory.
    if (const char* dir = std::getenv("BACKSTREETS_STATE_TRACE"); dir && *dir) {
        traceDir = dir;
        std::error_code ec;
        std::filesystem::create_directories(traceDir, ec);
        traceHashes.open(traceDir / "hashes.txt");
        if (const char* frames = std::getenv("BACKSTREETS_STATE_DUMP_FRAMES")) {
            std::stringstream list(frames);
            for (std::string item; std::getline(list, item, ',');) {
                // stoll throws on text that is not a number and on one out of range. Such an item
                // is reported and skipped: "805,x,806" still gives frames 805 and 806.
                try {
                    dumpFrames.insert(std::stoll(item));
                } catch (const std::exception&) {
                    err << "backstreets: BACKSTREETS_STATE_DUMP_FRAMES: '" << item
                        << "' is not a frame number\n";
                }
            }
        }
    }
    hooks.afterFrame = [&] {
        if (traceHashes.is_open()) {
            const int64_t frame = runtime.time.frameCount;
            traceHashes << frame << " " << FormatHash(StateHash(runtime)) << "\n";
            if (dumpFrames.contains(frame))
                std::ofstream(traceDir / fmt::format("frame-{}.txt", frame)) << StateDump(runtime);
        }
        // Without a presenter nothing can stop the run early from here.
        return present ? present(runtime) : true;
    };
#ifdef BACKSTREETS_HAS_WINDOW
    // The hook holds a reference to the camera, which therefore has to outlive RunScenario. In a
    // build without a window the screenshot hook stays empty.
    OffscreenCamera camera;
    hooks.screenshot = [&](const std::string& png, std::string& why) {
        return camera.Shoot(runtime, png, why);
    };
#endif
    const json report = RunScenario(runtime, *scenario, hooks);
    // Text from outside (a damaged store's key, a file's bytes in a message) may not be UTF-8:
    // the report is written all the same.
    out << report.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
    if (recording) {
        // Storing the final state hash gives a replay something to compare its own end state with.
        recording->stateHash = report["stateHash"].get<std::string>();
        recording->input =
            engine::InputRecordingToJson(runtime.Get<engine::Input>().StopRecording());
        // A recording that cannot be written fails the run even if its expectations passed; the
        // report is already out by then.
        if (!WriteRecording(options.record, *recording, error)) {
            err << "backstreets: " << error << "\n";
            return kExitFailure;
        }
    }
    return report["passed"].get<bool>() ? 0 : kExitFailure;
}

}  // namespace app
