#include "app/window_run.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/content_location.h"
#include "app/notice_board.h"
#include "app/page_query.h"
#include "app/picture_folder.h"
#include "app/scenario_run.h"
#include "app/session.h"
#include "engine/ads/ad_layout.h"
#include "engine/ads/ads.h"
#include "engine/core/application.h"
#include "engine/core/quality.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/navigation/navigation.h"
#include "engine/platform/frame_clock.h"
#include "engine/platform/gamepads.h"
#include "engine/platform/input_feed.h"
#include "engine/platform/platform.h"
#include "engine/platform/window.h"
#include "engine/render/ad_painter.h"
#include "engine/render/map_marker.h"
#include "engine/render/renderer.h"
#include "engine/render/ui_painter.h"
#include "game/traffic/traffic_manager.h"

namespace app {
namespace {

// F12: a PNG in the user's pictures folder. Returns where it went, or empty with `error` set.
std::filesystem::path SaveScreenshotKey(engine::Renderer& renderer, const engine::Runtime& runtime,
                                        std::string& error) {
    const std::filesystem::path folder = ScreenshotFolder();
    if (folder.empty()) {
        error = "no pictures folder for the screenshot (HOME is unset)";
        return {};
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        error = "cannot make " + folder.string() + " for the screenshot: " + ec.message();
        return {};
    }
    const std::filesystem::path file =
        folder / fmt::format("backstreets-{}.png", runtime.time.frameCount);
    if (!renderer.SaveScreenshot(file.string(), error)) return {};
    return file;
}

}  // namespace

// Takes presses away from the game while an advert covers the screen, so it must run before
// EventFeed sees the events. Releases, mouse moves and keys are left in the list, so a button or
// finger held since before the advert can still be let go.
void TakeAdvertPresses(engine::Runtime& runtime, std::vector<engine::WindowEvent>& events,
                       int width, int height) {
    auto* ads = runtime.TryGet<engine::Ads>();
    // Asked once for the whole batch: after a press closes the advert, later presses in the same
    // batch are still removed and do not reach the game beneath.
    if (!ads || !ads->OnScreen().covering) return;
    using Kind = engine::WindowEvent::Kind;
    const engine::AdRect close =
        engine::CloseButtonRect(static_cast<float>(width), static_cast<float>(height));
    // On the stepped clock the close button does nothing. The press is erased before the input
    // source sees it, so closing by hand could not be repeated by a replay.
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
    if (navigation && runtime.Get<engine::Input>().GetKey(engine::Key::F3)) {
        navigation->NavMeshLines(options.debugLines);
        navigation->AgentPathLines(options.debugLines);
    }
    if (runtime.Get<engine::Input>().GetKey(engine::Key::F3)) {
        if (const auto* traffic = runtime.FindObjectOfType<game::TrafficManager>())
            traffic->DebugLines(options.debugLines);
    }
    return options;
}

namespace {

// Opens the window and its renderer. No window means the caller runs headless; a renderer
// that cannot start on a working GL context is a fault of ours, not of the machine.
enum class WindowStart { Open, NoWindow, RendererFailed };

WindowStart OpenWindow(const AppOptions& options, std::unique_ptr<engine::Window>& window,
                       std::unique_ptr<engine::Renderer>& renderer, std::ostream& err) {
    std::string error;
    // Content that cannot be found is reported by the run; the UI then takes the system's font.
    std::string notFound;
    const std::filesystem::path content = FindContentDirectory(options.content, notFound);
    window = engine::Window::Open(engine::WindowOptions{}, error);
    if (!window) {
        err << "backstreets: no window: " << error << "\n";
        return WindowStart::NoWindow;
    }
    renderer = engine::Renderer::Create(*window, error, content);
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

// One run in a window, frame by frame: the frame loop (engine/platform) calls Frame until it
// says the run is over. Everything lives here, on the heap, because the browser's frame loop
// calls back after the function that started it has returned.
class WindowPlay {
public:
    WindowPlay(const AppOptions& options, std::ostream& out, std::ostream& err)
        : options_(options), out_(out), err_(err) {}
    ~WindowPlay() { engine::platform::ServePageQueries({}); }
    WindowPlay(const WindowPlay&) = delete;
    WindowPlay& operator=(const WindowPlay&) = delete;

    // Opens the window and starts the session; the exit code when the run cannot go on, or
    // nothing (with `noWindow` set when there is no window to run in).
    std::optional<int> Start(bool& noWindow) {
        const WindowStart start = OpenWindow(options_, window_, renderer_, err_);
        noWindow = start == WindowStart::NoWindow;
        if (start != WindowStart::Open) return kExitFailure;
        session_ = std::make_unique<Session>(options_, err_);
        if (!session_->ok()) return kExitFailure;
        engine::Runtime& runtime = session_->runtime();
        // Adverts keep real time in the window. A run at a fixed frame time, a recorded and a
        // replayed run keep the stepped clock, so that adverts come and go with the frames, the
        // same way each time.
        if (!session_->replaying() && options_.record.empty() && !options_.dt) {
            runtime.Get<engine::Ads>().SetClock(engine::Ads::Clock::RealTime);
        }
        engine::platform::ServePageQueries(
            [this] { return PageQuery(session_->runtime(), gamepads_.name()); });
        // Play goes on without a gamepad when the controller subsystem cannot start.
        std::string padError;
        gamepadsStarted_ = gamepads_.Start(padError);
        if (!gamepadsStarted_) runtime.log.Warning(padError);
        screenshotPending_ = !options_.screenshot.empty();
        clock_.Start();
        return std::nullopt;
    }

    // One frame; false when the run is over (its exit code in exitCode()).
    bool Frame() {
        engine::Runtime& runtime = session_->runtime();
        std::string error;
        bool running = true;
        events_.clear();
        window_->PollEvents(events_, gamepadsStarted_ ? &gamepads_ : nullptr);
        bool screenshotKey = false;
        for (const engine::WindowEvent& e : events_) {
            if (e.kind == engine::WindowEvent::Kind::Quit) running = false;
            if (e.kind == engine::WindowEvent::Kind::KeyDown && !e.repeat &&
                e.key == engine::Key::F12)
                screenshotKey = true;
            if (e.kind == engine::WindowEvent::Kind::PadAdded)
                notices_.Post("Gamepad connected: " + gamepads_.name());
            if (e.kind == engine::WindowEvent::Kind::PadRemoved)
                notices_.Post("Gamepad disconnected");
        }
        TakeAdvertPresses(runtime, events_, window_->width(), window_->height());
        engine::FeedInput(session_->windowInput(), events_, window_->width(), window_->height());

        double dt = clock_.Tick();
        if (options_.dt) dt = std::min(*options_.dt, engine::FrameClock::kLongestFrame);
        session_->Step(static_cast<float>(dt));
        notices_.Update(runtime, dt);
        // A page cannot close its tab: in the browser the title's way out does nothing.
        if (runtime.Get<engine::Application>().quitRequested() && !engine::platform::kBrowser)
            running = false;

        if (auto* input = runtime.TryGet<engine::Input>()) {
            window_->SetCursorLocked(input->cursorLocked());
            window_->SetCursorVisible(input->cursorVisible() && !input->cursorLocked());
        }
        renderer_->DrawFrame(runtime, FrameOptionsFor(runtime, &notices_));
        if (screenshotKey) {
            if (const auto file = SaveScreenshotKey(*renderer_, runtime, error); !file.empty()) {
                runtime.log.Info("Screenshot " + file.string());
                notices_.Post("Screenshot saved to " +
                              ShortenedForDisplay(file, std::getenv("HOME")));
            } else {
                runtime.log.Error(error);
                notices_.Post("The screenshot could not be saved: " + error);
            }
        }
        if (screenshotPending_ && runtime.time.unscaledTime + 1e-9 >= options_.screenshotAt) {
            screenshotPending_ = false;
            if (!renderer_->SaveScreenshot(options_.screenshot, error)) {
                err_ << "backstreets: " << error << "\n";
                exit_ = kExitFailure;
                return false;
            }
            out_ << "screenshot: " << options_.screenshot << " (" << window_->width() << "x"
                 << window_->height() << ", " << window_->driver() << ", " << window_->glRenderer()
                 << ")\n";
            if (!options_.frames) running = false;  // a command-line screenshot ends the run
        }
        window_->Present();
        if (options_.frames && runtime.time.frameCount >= *options_.frames) running = false;
        if (auto left = session_->replayFramesLeft(); left && *left == 0) running = false;
        if (!running) exit_ = session_->Finish(out_);
        return running;
    }

    int exitCode() const { return exit_.value_or(kExitFailure); }

private:
    const AppOptions options_;
    std::ostream& out_;
    std::ostream& err_;
    std::unique_ptr<engine::Window> window_;
    std::unique_ptr<engine::Renderer> renderer_;
    std::unique_ptr<Session> session_;
    bool screenshotPending_ = false;
    engine::FrameClock clock_;
    std::vector<engine::WindowEvent> events_;
    engine::Gamepads gamepads_;
    bool gamepadsStarted_ = false;
    NoticeBoard notices_;
    std::optional<int> exit_;
};

}  // namespace

std::optional<int> RunWindow(const AppOptions& options, std::ostream& out, std::ostream& err) {
    auto play = std::make_shared<WindowPlay>(options, out, err);
    bool noWindow = false;
    if (const std::optional<int> failed = play->Start(noWindow)) {
        if (noWindow) return std::nullopt;
        return failed;
    }
    engine::platform::RunFrameLoop([play] { return play->Frame(); });
    // The browser's loop has only started: the page runs on after main() returns.
    if (engine::platform::kBrowser) return 0;
    return play->exitCode();
}

std::optional<int> RunAutoplay(const AppOptions& options, std::ostream& out, std::ostream& err) {
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::Renderer> renderer;
    if (const WindowStart start = OpenWindow(options, window, renderer, err);
        start != WindowStart::Open)
        return NotOpened(start);
    // The scenario plays; the window only shows it, at the pace of its frames. Closing the
    // window stops the run; F12 still takes a screenshot.
    bool closed = false;
    auto due = std::chrono::steady_clock::now();
    auto frameStart = due;  // when the frame's step began: right after the last one's wait
    double frameStartCpu = ThreadCpuMilliseconds();
    double frameStartAllCpu = ProcessCpuMilliseconds();
    FrameTimes frameTimes;
    std::vector<engine::WindowEvent> events;
    const FramePresenter present = [&](engine::Runtime& runtime) {
        const auto drawStart = std::chrono::steady_clock::now();
        events.clear();
        window->PollEvents(events);
        bool screenshotKey = false;
        for (const engine::WindowEvent& e : events) {
            if (e.kind == engine::WindowEvent::Kind::Quit) closed = true;
            if (e.kind == engine::WindowEvent::Kind::KeyDown && !e.repeat &&
                e.key == engine::Key::F12)
                screenshotKey = true;
        }
        renderer->DrawFrame(runtime, FrameOptionsFor(runtime));
        if (screenshotKey) {
            std::string why;
            if (const auto file = SaveScreenshotKey(*renderer, runtime, why); !file.empty()) {
                runtime.log.Info("Screenshot " + file.string());
            } else {
                runtime.log.Error(why);
            }
        }
        const auto presentStart = std::chrono::steady_clock::now();
        window->Present();
        const auto now = std::chrono::steady_clock::now();
        using Milliseconds = std::chrono::duration<double, std::milli>;
        frameTimes.Add(
            {Milliseconds(drawStart - frameStart).count(),
             Milliseconds(presentStart - drawStart).count(),
             Milliseconds(now - presentStart).count(), ThreadCpuMilliseconds() - frameStartCpu,
             ProcessCpuMilliseconds() - frameStartAllCpu},
            runtime.scenes.GetActiveScene().name, runtime.time.unscaledTime,
            runtime.time.frameCount);
        due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(runtime.time.unscaledDeltaTime));
        if (due > now) {
            std::this_thread::sleep_until(due);
        } else {
            due = now;  // a slow frame is not caught up with a rush
        }
        frameStart = std::chrono::steady_clock::now();
        frameStartCpu = ThreadCpuMilliseconds();
        frameStartAllCpu = ProcessCpuMilliseconds();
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
    out << frameTimes.Summary() << "\n" << frameTimes.Details();
    return exit;
}

}  // namespace app
