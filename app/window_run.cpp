#include "app/window_run.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/notice_board.h"
#include "app/scenario_run.h"
#include "app/session.h"
#include "engine/ads/ad_layout.h"
#include "engine/ads/ads.h"
#include "engine/core/application.h"
#include "engine/core/quality.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/input/window_input.h"
#include "engine/navigation/navigation.h"
#include "engine/render/ad_painter.h"
#include "engine/render/map_marker.h"
#include "engine/render/renderer.h"
#include "engine/render/ui_painter.h"
#include "engine/render/window.h"
#include "game/traffic/traffic_manager.h"

namespace app {
namespace {

constexpr double kLongestRealFrame =
    0.25;  // [Units: s] a stall (drag, breakpoint) is not replayed as a leap

constexpr int kMouseTouchFinger = 1000;  // the finger id of the mouse's emulated touch

std::string ScreenshotName(const engine::Runtime& runtime) {
    return fmt::format("backstreets-{}.png", runtime.time.frameCount);
}

std::string InputKeyName(std::string sdlName) {
    for (char& c : sdlName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return sdlName;
}

// Window events to the input source. A mouse press on the right half of the screen acts as
// a finger there until it is released (drag to look, as on a phone); on the left half the
// mouse stays a mouse, which the UI takes as a pointer for buttons and the joystick.
class EventFeed {
public:
    void Feed(engine::WindowInput* input, const std::vector<engine::WindowEvent>& events, int width,
              int height) {
        if (!input) return;
        input->ScreenSize(width, height);
        using Kind = engine::WindowEvent::Kind;
        for (const engine::WindowEvent& e : events) {
            switch (e.kind) {
                case Kind::KeyDown:
                    // Keys the game has no name for (media keys, keypad) are not input.
                    if (!e.repeat && engine::Input::IsKeyName(InputKeyName(e.key)))
                        input->KeyDown(InputKeyName(e.key));
                    break;
                case Kind::KeyUp:
                    if (engine::Input::IsKeyName(InputKeyName(e.key)))
                        input->KeyUp(InputKeyName(e.key));
                    break;
                case Kind::MouseMove:
                    input->MouseMove(e.position);
                    input->MouseMotion(e.delta);
                    if (mouseTouch_) input->FingerMove(kMouseTouchFinger, e.position);
                    break;
                case Kind::MouseDown:
                    if (e.button == 0 && e.position.x >= static_cast<float>(width) * 0.5f) {
                        mouseTouch_ = true;
                        input->FingerDown(kMouseTouchFinger, e.position);
                    } else {
                        input->MouseButton(e.button, true);
                    }
                    break;
                case Kind::MouseUp:
                    if (e.button == 0 && mouseTouch_) {
                        mouseTouch_ = false;
                        input->FingerUp(kMouseTouchFinger, e.position);
                    } else {
                        input->MouseButton(e.button, false);
                    }
                    break;
                case Kind::FingerDown:
                    input->FingerDown(static_cast<int>(e.fingerId), e.position);
                    break;
                case Kind::FingerMove:
                    input->FingerMove(static_cast<int>(e.fingerId), e.position);
                    break;
                case Kind::FingerUp:
                    input->FingerUp(static_cast<int>(e.fingerId), e.position);
                    break;
                case Kind::FocusLost:
                    mouseTouch_ = false;
                    input->ReleaseAll();
                    break;
                default:
                    break;
            }
        }
    }

private:
    bool mouseTouch_ = false;
};

}  // namespace

void TakeAdvertPresses(engine::Runtime& runtime, std::vector<engine::WindowEvent>& events,
                       int width, int height) {
    auto* ads = runtime.TryGet<engine::Ads>();
    if (!ads || !ads->OnScreen().covering) return;
    using Kind = engine::WindowEvent::Kind;
    const engine::AdRect close =
        engine::CloseButtonRect(static_cast<float>(width), static_cast<float>(height));
    const bool closable = ads->clock() == engine::Ads::Clock::RealTime;
    std::erase_if(events, [&](const engine::WindowEvent& e) {
        const bool press =
            (e.kind == Kind::MouseDown && e.button == 0) || e.kind == Kind::FingerDown;
        if (press && closable && close.Contains(e.position.x, e.position.y)) ads->CloseCovering();
        return e.kind == Kind::MouseDown || e.kind == Kind::FingerDown ||
               e.kind == Kind::FingerMove;
    });
}

engine::RenderFrameOptions FrameOptionsFor(engine::Runtime& runtime, const NoticeBoard* notices) {
    engine::RenderFrameOptions options;
    options.quality = runtime.Get<engine::Quality>().current();
    options.paintUi = [banner = engine::BannerPainter(runtime),
                       map = engine::MapMarkerPainter(runtime), ui = engine::UiPainter(runtime),
                       covering = engine::CoveringAdPainter(runtime),
                       notices](engine::UiCanvas& canvas) {
        banner(canvas);
        map(canvas);
        ui(canvas);
        covering(canvas);
        if (notices) notices->Paint(canvas);
    };
    auto* navigation = runtime.TryGet<engine::Navigation>();
    if (navigation && runtime.Get<engine::Input>().GetKey("f3")) {
        navigation->NavMeshLines(options.debugLines);
        navigation->AgentPathLines(options.debugLines);
    }
    if (runtime.Get<engine::Input>().GetKey("f3")) {
        if (const auto* traffic = runtime.FindObjectOfType<game::TrafficManager>())
            traffic->DebugLines(options.debugLines);
    }
    return options;
}

namespace {

// Opens the window and its renderer. No window means the caller runs headless; a renderer
// that cannot start on a working GL context is a fault of ours, not of the machine.
enum class WindowStart { Open, NoWindow, RendererFailed };

WindowStart OpenWindow(std::unique_ptr<engine::Window>& window,
                       std::unique_ptr<engine::Renderer>& renderer, std::ostream& err) {
    std::string error;
    window = engine::Window::Open(engine::WindowOptions{}, error);
    if (!window) {
        err << "backstreets: no window: " << error << "\n";
        return WindowStart::NoWindow;
    }
    renderer = engine::Renderer::Create(*window, error);
    if (!renderer) {
        err << "backstreets: the renderer cannot start: " << error << "\n";
        return WindowStart::RendererFailed;
    }
    return WindowStart::Open;
}

// What a run returns when its window did not open: nothing to run headless instead.
std::optional<int> NotOpened(WindowStart start) {
    return start == WindowStart::NoWindow ? std::nullopt : std::optional<int>(kExitFailure);
}

}  // namespace

std::optional<int> RunWindow(const AppOptions& options, std::ostream& out, std::ostream& err) {
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::Renderer> renderer;
    if (const WindowStart start = OpenWindow(window, renderer, err); start != WindowStart::Open)
        return NotOpened(start);
    std::string error;

    Session session(options, err);
    if (!session.ok()) return kExitFailure;
    engine::Runtime& runtime = session.runtime();
    // Adverts keep real time in the window. A run at a fixed frame time, a recorded and a
    // replayed run keep the stepped clock, so that adverts come and go with the frames, the
    // same way each time.
    if (!session.replaying() && options.record.empty() && !options.dt) {
        runtime.Get<engine::Ads>().SetClock(engine::Ads::Clock::RealTime);
    }

    bool screenshotPending = !options.screenshot.empty();
    bool running = true;
    auto last = std::chrono::steady_clock::now();
    std::vector<engine::WindowEvent> events;
    EventFeed feed;
    NoticeBoard notices;
    while (running) {
        events.clear();
        window->PollEvents(events);
        bool screenshotKey = false;
        for (const engine::WindowEvent& e : events) {
            if (e.kind == engine::WindowEvent::Kind::Quit) running = false;
            if (e.kind == engine::WindowEvent::Kind::KeyDown && !e.repeat && e.key == "F12")
                screenshotKey = true;
        }
        TakeAdvertPresses(runtime, events, window->width(), window->height());
        feed.Feed(session.windowInput(), events, window->width(), window->height());

        const auto now = std::chrono::steady_clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        if (options.dt) dt = *options.dt;
        dt = std::min(dt, kLongestRealFrame);
        session.Step(static_cast<float>(dt));
        notices.Update(runtime, dt);
        if (runtime.Get<engine::Application>().quitRequested()) running = false;

        if (auto* input = runtime.TryGet<engine::Input>()) {
            window->SetCursorLocked(input->cursorLocked());
            window->SetCursorVisible(input->cursorVisible() && !input->cursorLocked());
        }
        renderer->DrawFrame(runtime, FrameOptionsFor(runtime, &notices));
        if (screenshotKey) {
            const std::string file = ScreenshotName(runtime);
            if (renderer->SaveScreenshot(file, error)) {
                runtime.log.Info("Screenshot " + file);
            } else {
                runtime.log.Error(error);
            }
        }
        if (screenshotPending && runtime.time.unscaledTime + 1e-9 >= options.screenshotAt) {
            screenshotPending = false;
            if (!renderer->SaveScreenshot(options.screenshot, error)) {
                err << "backstreets: " << error << "\n";
                return kExitFailure;
            }
            out << "screenshot: " << options.screenshot << " (" << window->width() << "x"
                << window->height() << ", " << window->driver() << ", " << window->glRenderer()
                << ")\n";
            if (!options.frames) running = false;  // a command-line screenshot ends the run
        }
        window->Present();
        if (options.frames && runtime.time.frameCount >= *options.frames) running = false;
        if (auto left = session.replayFramesLeft(); left && *left == 0) running = false;
    }
    return session.Finish(out);
}

std::optional<int> RunAutoplay(const AppOptions& options, std::ostream& out, std::ostream& err) {
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::Renderer> renderer;
    if (const WindowStart start = OpenWindow(window, renderer, err); start != WindowStart::Open)
        return NotOpened(start);
    // The scenario plays; the window only shows it, at the pace of its frames. Closing the
    // window stops the run; F12 still takes a screenshot.
    bool closed = false;
    auto due = std::chrono::steady_clock::now();
    std::vector<engine::WindowEvent> events;
    const FramePresenter present = [&](engine::Runtime& runtime) {
        events.clear();
        window->PollEvents(events);
        bool screenshotKey = false;
        for (const engine::WindowEvent& e : events) {
            if (e.kind == engine::WindowEvent::Kind::Quit) closed = true;
            if (e.kind == engine::WindowEvent::Kind::KeyDown && !e.repeat && e.key == "F12")
                screenshotKey = true;
        }
        renderer->DrawFrame(runtime, FrameOptionsFor(runtime));
        if (screenshotKey) {
            std::string why;
            if (!renderer->SaveScreenshot(ScreenshotName(runtime), why)) runtime.log.Error(why);
        }
        window->Present();
        due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(runtime.time.unscaledDeltaTime));
        const auto now = std::chrono::steady_clock::now();
        if (due > now) {
            std::this_thread::sleep_until(due);
        } else {
            due = now;  // a slow frame is not caught up with a rush
        }
        return !closed;
    };
    std::ostringstream report;
    const int exit = RunScenarioFile(options, report, err, present);
    const nlohmann::json result = nlohmann::json::parse(report.str(), nullptr, false);
    if (result.is_discarded() || !result.is_object()) {
        out << report.str();
        return exit;
    }
    // A person watched it: the outcome in a few lines, not the whole report.
    for (const auto& check : result.value("expectations", nlohmann::json::array())) {
        if (check.value("passed", false)) continue;
        out << "FAILED " << check.value("expect", nlohmann::json::object()).dump() << " (actual "
            << check.value("actual", nlohmann::json()).dump() << ")\n";
    }
    for (const auto& step : result.value("stepErrors", nlohmann::json::array()))
        out << "FAILED " << step.value("path", "") << ": " << step.value("error", "") << "\n";
    if (result.contains("error")) out << "FAILED " << result["error"].get<std::string>() << "\n";
    out << fmt::format("autoplay {}: {} ({} frames, {:.1f} s of game time){}\n", options.autoplay,
                       result.value("passed", false) ? "passed" : "failed",
                       result.value("frames", 0), result.value("time", 0.0),
                       closed ? ", stopped when the window closed" : "");
    return exit;
}

}  // namespace app
