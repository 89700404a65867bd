#pragma once
// The game in a window: events to input, frames stepped in real time (or --dt), the scene
// and UI drawn, screenshots on F12 or at --screenshot-at.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"

namespace engine {
class Runtime;
struct RenderFrameOptions;
}  // namespace engine

namespace app {

class NoticeBoard;

// What the renderer needs this frame from the run: the quality level, the UI's draw list
// (with the notices over it), and the navigation debug lines while F3 is held.
engine::RenderFrameOptions FrameOptionsFor(engine::Runtime& runtime,
                                           const NoticeBoard* notices = nullptr);

// While an advert covers the game it takes every press and drag from `events`: a press on
// its close button closes it (on the wall clock; on the stepped clock it closes itself), and
// nothing reaches the game beneath. Releases and keys stay, so nothing held stays held.
void TakeAdvertPresses(engine::Runtime& runtime, std::vector<engine::WindowEvent>& events,
                       int width, int height);

// How long the window's frames took (step, draw and present; not the wait for the next
// frame's time), leaving out each scene's load and its first second, while buffers fill.
class FrameTimes {
public:
    static constexpr double kSettleSeconds = 1.0;  // [Units: s] of game time after a load
    void Add(double milliseconds, const std::string& scene, double gameTime);
    // "frames: N drawn after loading, median ..., 99th percentile ..., longest ..., K over 33 ms"
    std::string Summary() const;
    size_t count() const { return times_.size(); }

private:
    std::vector<double> times_;
    std::string scene_;
    double sceneStart_ = 0.0;
};

// Exit code 3: a window run was asked for a screenshot but no GL context could be made.
inline constexpr int kExitNoWindow = 3;

// Runs the game in a window until it is closed or --frames is reached. Returns nothing when
// no window could be opened (the reason is written to `err`), so the caller can go headless.
std::optional<int> RunWindow(const AppOptions& options, std::ostream& out, std::ostream& err);

// `--autoplay FILE`: plays the scenario in a window at the pace of its frames, so a person
// can watch the bot play, and tells the outcome. Nothing when no window could be opened.
std::optional<int> RunAutoplay(const AppOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
