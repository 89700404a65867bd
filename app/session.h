#pragma once
// One run of the game, as the command line asks: the runtime with every component type
// registered, content found (app/content_location.h) and installed, the settings store opened
// and the stored graphics level applied, the first scene started (the scene named by
// --scene, else build index 0), and input recorded or replayed. The window and the headless loop
// both drive it.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/recording.h"

namespace engine {
class DataDirectoryLock;
class Runtime;
class WindowInput;
}  // namespace engine

namespace app {

class Session {
public:
    Session(const AppOptions& options, std::ostream& err);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // False when the run cannot start (the reason was written to `err`).
    bool ok() const { return ok_; }
    engine::Runtime& runtime() { return *runtime_; }
    bool replaying() const { return replaying_; }
    // Frames left in a replay; nothing when not replaying.
    std::optional<int64_t> replayFramesLeft() const;

    // One frame. A replay uses the recorded frame time instead of `frameSeconds`.
    void Step(float frameSeconds);

    // The window feeds input here; null when input comes from a replay.
    engine::WindowInput* windowInput();

    // Ends the run: prints the summary and the state hash, writes the recording, checks a
    // replay's hash. Returns the exit code.
    int Finish(std::ostream& out);

private:
    bool Start(std::ostream& err);

    AppOptions options_;
    std::unique_ptr<engine::Runtime> runtime_;
    bool ok_ = false;
    bool replaying_ = false;
    std::unique_ptr<Recording> recording_;  // being written, or being replayed
    size_t replayIndex_ = 0;
    double wallSeconds_ = 0.0;
    std::ostream* err_ = nullptr;
    std::filesystem::path temporaryDataDir_;  // removed at the end of the run
    std::unique_ptr<engine::DataDirectoryLock>
        dataLock_;  // one game at a time on the data directory
};

// The graphics level the player chose is in force from the first frame, whichever scene the
// run starts in (the title applies it again when it starts); a stored value that is no level
// changes nothing.
void ApplyStoredGraphicsLevel(engine::Runtime& runtime);

// Makes a fresh, empty temporary data directory ("backstreets-<random>" under the system's
// temporary directory); empty with the reason in `error` on failure.
std::filesystem::path MakeTemporaryDataDirectory(std::string& error);

}  // namespace app
