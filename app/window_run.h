#pragma once
// The game in a window: events to input, frames stepped in real time (or --dt), the scene
// and UI drawn, screenshots on F12 or at --screenshot-at.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/frame_times.h"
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

// Exit code 3: a window run was asked for a screenshot but no GL context could be made.
inline constexpr int kExitNoWindow = 3;

// Runs the game in a window until it is closed or --frames is reached. Returns nothing when
// no window could be opened (the reason is written to `err`), so the caller can go headless.
std::optional<int> RunWindow(const AppOptions& options, std::ostream& out, std::ostream& err);

// `--autoplay FILE`: plays the scenario in a window at the pace of its frames, so a person
// can watch the bot play, and tells the outcome. Nothing when no window could be opened.
std::optional<int> RunAutoplay(const AppOptions& options, std::ostream& out, std::ostream& err);

}  // namespace app
