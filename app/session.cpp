/*
 * Carries one run of the game from its options to an exit code. The constructor either reads a
 * recording to replay or begins a new one, builds the runtime with the seed that follows from
 * that, and hands over to Start, which opens storage, input and content before it loads the first
 * scene. Step then advances the runtime frame by frame, and Finish hashes the end state and writes
 * or checks the recording. One Recording object serves both directions, and replaying_ tells
 * which. Callers check ok() first: when the recording cannot be read, there is no runtime to step
 * or finish.
 */
#include "app/session.h"

#include <chrono>
#include <fstream>
#include <ostream>
#include <random>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/content_location.h"
#include "app/scenario.h"
#include "app/state_hash.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/audio/audio.h"
#include "engine/core/quality.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/input/input_record.h"
#include "engine/input/window_input.h"
#include "engine/services/frame_services.h"
#include "engine/storage/data_directory_lock.h"
#include "engine/storage/settings.h"
#include "engine/ui/ui.h"
#include "game/register.h"
#include "game/state/saved_progress.h"

namespace app {

void ApplyStoredGraphicsLevel(engine::Runtime& runtime) {
    auto& settings = runtime.Get<engine::Settings>();
    if (!settings.HasKey(game::keys::kGraphicLevel)) return;
    const int level = settings.GetInt(game::keys::kGraphicLevel);
    // Only 0, 1 and 3 are taken; a stored 2 or 7 fails all three tests and the current level
    // stays.
    if (level == 0 || level == 1 || level == 3) runtime.Get<engine::Quality>().SetLevel(level);
}

std::filesystem::path MakeTemporaryDataDirectory(std::string& error) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        error = "no temporary directory: " + ec.message();
        return {};
    }
    // Names come from the system's entropy and not from the run's seed, so two replays of one
    // recording do not ask for the same directory.
    std::random_device entropy;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path dir =
            base / fmt::format("backstreets-{:08x}{:08x}", entropy(), entropy());
        // True only when this call made the directory. A name already taken gives false, as an
        // error does, and the next of the 16 attempts draws a new name, so an existing directory
        // is never handed out.
        if (std::filesystem::create_directory(dir, ec)) return dir;
    }
    error = "cannot make a temporary data directory under " + base.string();
    return {};
}

Session::Session(const AppOptions& options, std::ostream& err) : options_(options), err_(&err) {
    uint64_t seed = options_.seed;
    if (!options_.replay.empty()) {
        recording_ = std::make_unique<Recording>();
        std::string error;
        if (!ReadRecording(options_.replay, *recording_, error)) {
            err << "backstreets: " << error << "\n";
            // ok_ is still false and runtime_ still null here.
            return;
        }
        replaying_ = true;
        seed = recording_->seed;
    } else if (!options_.record.empty()) {
        recording_ = std::make_unique<Recording>();
        // Seed and scene are known now; Start adds the settings, Step the frame times, and Finish
        // the input and the state hash.
        recording_->seed = options_.seed;
        // Kept as asked, even when empty: the replay then picks the first scene of the build list
        // just as this run does.
        recording_->scene = options_.scene;
    }
    runtime_ =
        std::make_unique<engine::Runtime>(engine::RuntimeOptions{.seed = seed, .echoLog = true});
    runtime_->log.SetEcho(options_.verbose ? engine::LogEcho::Verbose : engine::LogEcho::Player);
    // Start fetches Settings, Input, Audio and more from the runtime, so the services have to
    // exist before it runs.
    engine::CreateFrameServices(*runtime_);
    ok_ = Start(err);
}

Session::~Session() {
    // The runtime's log file and settings were opened in the data directory, so the runtime goes
    // before that directory is removed.
    runtime_.reset();
    if (!temporaryDataDir_.empty()) {
        std::error_code ec;
        // The error_code form reports a failed removal instead of throwing, which would end the
        // program from inside a destructor.
        std::filesystem::remove_all(temporaryDataDir_, ec);
    }
}

bool Session::Start(std::ostream& err) {
    engine::Runtime& runtime = *runtime_;
    const std::string wantedScene = replaying_ ? recording_->scene : options_.scene;

    std::filesystem::path dataDir = options_.dataDir;
    // A data directory given in the options is used even for a replay; only a replay without one
    // gets a temporary directory.
    if (dataDir.empty() && replaying_) {
        // A replay must not change the player's saved progress.
        std::string error;
        temporaryDataDir_ = MakeTemporaryDataDirectory(error);
        if (temporaryDataDir_.empty()) {
            err << "backstreets: " << error << "\n";
            return false;
        }
        dataDir = temporaryDataDir_;
    }
    if (dataDir.empty()) dataDir = engine::DefaultDataDirectory();
    if (dataDir.empty()) {
        runtime.log.Warning("No data directory (HOME is unset): progress is kept in memory only");
    } else {
        std::string lockError;
        // Taken before the log and the settings are opened, so a second game on the same directory
        // stops here without touching either.
        dataLock_ = engine::DataDirectoryLock::Take(dataDir, lockError);
        if (!dataLock_) {
            err << "backstreets: " << lockError << "\n";
            return false;
        }
        std::string logError;
        // A log file that cannot be opened costs only a warning; the run goes on.
        if (!runtime.log.OpenFile(dataDir / kLogFileName, logError)) runtime.log.Warning(logError);
        runtime.Get<engine::Settings>().Open(dataDir);
    }
    // A replay starts from the settings its recording started from.
    if (replaying_) PresetSettings(runtime, recording_->settings);
    // Read before the first scene loads, so the recording holds the settings the run began with
    // and not what the game stores later.
    if (recording_ && !replaying_) recording_->settings = ReportSettings(runtime);

    auto& input = runtime.Get<engine::Input>();
    if (replaying_ && !recording_->input.is_null()) {
        std::vector<engine::InputFrame> frames;
        std::string error;
        if (!engine::InputRecordingFromJson(recording_->input, frames, error, "/input")) {
            err << "backstreets: " << options_.replay << ": " << error << "\n";
            return false;
        }
        input.Replay(std::move(frames));
    }
    if (!options_.record.empty()) input.StartRecording();

    // Headless runs (tests, bots, replays) make no sound, even where there is a sound card.
    if (options_.headless || !options_.script.empty()) runtime.Get<engine::Audio>().OpenSilent();
    game::RegisterGameComponents(runtime.Get<engine::ComponentRegistry>());
    std::string error;
    const std::filesystem::path content = FindContentDirectory(options_.content, error);
    if (content.empty()) {
        err << "backstreets: " << error << "\n";
        return false;
    }
    UseContentDirectory(runtime, content);
    ApplyStoredGraphicsLevel(runtime);
    auto& assets = runtime.Get<engine::Assets>();
    if (!assets.Install(error)) {
        err << "backstreets: " << error << "\n";
        return false;
    }
    std::string scene = wantedScene;
    if (scene.empty()) {
        if (runtime.scenes.buildList().empty()) {
            err << "backstreets: " << (content / "build.json").string()
                << ": the build list names no scene\n";
            return false;
        }
        scene = runtime.scenes.buildList().front();
    }
    std::error_code ec;
    // Looks for the scene's file, not its place in the build list, so a scene the list leaves out
    // can still be started by name. An error from the check counts as no file.
    if (!std::filesystem::is_regular_file(content / "scenes" / (scene + ".json"), ec)) {
        std::string known;
        for (const std::string& each : runtime.scenes.buildList())
            known += (known.empty() ? "" : ", ") + each;
        err << "backstreets: no scene '" << scene << "' in " << (content / "scenes").string()
            << " (the build list has " << known << ")\n";
        return false;
    }
    // A scene that cannot load says why in the run's log, which is echoed to the terminal.
    return runtime.scenes.LoadNow(scene);
}

std::optional<int64_t> Session::replayFramesLeft() const {
    if (!replaying_) return std::nullopt;
    // Cannot go below zero, as Step stops advancing replayIndex_ at the end: 100 recorded frames
    // with 40 played leave 60.
    return static_cast<int64_t>(recording_->frameTimes.size() - replayIndex_);
}

void Session::Step(float frameSeconds) {
    if (replaying_) {
        // Past the last recorded frame nothing advances, so the state that Finish hashes stays the
        // one after that frame.
        if (replayIndex_ >= recording_->frameTimes.size()) return;
        frameSeconds = recording_->frameTimes[replayIndex_++];
    } else if (recording_) {
        // Stores the very float passed to the runtime, so the replay steps by identical amounts.
        recording_->frameTimes.push_back(frameSeconds);
    }
    const auto begin = std::chrono::steady_clock::now();
    runtime_->Step(frameSeconds);
    runtime_->log.FlushRepeats();
    // Sums only the time spent stepping and flushing the log; drawing and waiting between frames
    // are left out.
    wallSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

engine::WindowInput* Session::windowInput() {
    if (replaying_) return nullptr;
    return &runtime_->Get<engine::Input>().window();
}

int Session::Finish(std::ostream& out) {
    engine::Runtime& runtime = *runtime_;
    out << fmt::format("run: scene {}, {} frames, {:.2f} s of game time in {:.3f} s; {} objects\n",
                       runtime.scenes.GetActiveScene().name, runtime.time.frameCount,
                       runtime.time.time, wallSeconds_, runtime.objects().size());
    const std::string hash = FormatHash(StateHash(runtime));
    out << "state hash: " << hash << "\n";

    if (recording_ && !replaying_) {
        recording_->stateHash = hash;
        recording_->input =
            engine::InputRecordingToJson(runtime.Get<engine::Input>().StopRecording());
        std::string error;
        // Input and hash must be in the recording by now, since this writes it out whole.
        if (!WriteRecording(options_.record, *recording_, error)) {
            *err_ << "backstreets: " << error << "\n";
            return kExitFailure;
        }
        out << "recorded " << recording_->frameTimes.size() << " frames to " << options_.record
            << "\n";
    }
    if (replaying_) {
        // Compared as text, which works because FormatHash gives every hash the same width and
        // letter case.
        if (hash != recording_->stateHash) {
            out << "replay: state hash " << hash << " differs from the recorded "
                << recording_->stateHash << "\n";
            return kExitFailure;
        }
        out << "replay: state hash matches the recording\n";
    }
    return 0;
}

}  // namespace app
