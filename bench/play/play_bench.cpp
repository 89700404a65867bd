// Real play drawn through the window's own renderer at the lowest graphics level: the bot
// plays a police chase, Mission 1 and the carpark race (their scenarios in tests/scenarios,
// as `--autoplay` plays them) on SDL's offscreen driver (Mesa llvmpipe where there is no GPU)
// at 1280x720 with vsync off, each frame stepped, drawn, presented and waited for. What the
// standing City of bench_render does not show: the view down long streets at the wheel, the
// characters and effects of a chase, the HUD of a mission, the scene changes and saves.
//
// Each scene's load and its first second are left out, as `--autoplay` does. Per play:
//   figure play_NAME_frame_ms MS ms             median whole frame
//   figure play_NAME_frame_p99_ms MS ms
//   figure play_NAME_frame_longest_ms MS ms
//   figure play_NAME_over_33ms N frames         of play_NAME_frames
//   figure play_NAME_step_ms / _draw_ms / _present_ms MS ms   the median of each part
//   figure play_NAME_main_thread_cpu_ms MS ms   the main thread's CPU time a frame (median):
//                                               steadier than wall time on a busy machine
//   figure play_NAME_main_thread_cpu_longest_ms MS ms
//   figure play_NAME_all_threads_cpu_ms MS ms   every thread's (llvmpipe's rasterisers too)
//   figure play_NAME_allocations_per_frame N allocations   the game's, the driver's, ImGui's
// then the parts' 99th percentiles and the five longest frames with their parts. The
// machine's load average is printed before and after: the figures are wall-clock times.
//
// `bench_play NAME...` plays only those (police_chase, mission1, carpark_race). With no GL
// context (no display and no offscreen driver) it says so and exits 0.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "app/command_line.h"
#include "app/frame_times.h"
#include "app/heap.h"
#include "app/scenario_run.h"
#include "app/window_run.h"
#include "bench/common/bench_support.h"
#include "engine/core/json_text.h"
#include "engine/core/runtime.h"
#include "engine/platform/window.h"
#include "engine/render/renderer.h"

namespace {

struct Play {
    const char* name;
    const char* scenario;  // under tests/scenarios
};
constexpr size_t kSlowFramesShown = 12;  // the slowest frames, with what they drew

constexpr Play kPlays[] = {
    {"police_chase", "city_police_chase_car.json"},
    {"mission1", "city_mission1_follow_the_van.json"},
    {"carpark_race", "city_race2_carpark_roof.json"},
};

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(in >> one >> five >> fifteen)) return "unknown";
    return one + " " + five + " " + fifteen;
}

// The scenario as it is, at the lowest graphics level, in a file of its own.
bool WriteLowQualityScenario(const std::filesystem::path& from, const std::filesystem::path& to,
                             std::string& error) {
    std::ifstream in(from);
    if (!in) {
        error = "cannot read " + from.string();
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json root;
    if (engine::JsonTextError why; !engine::ParseJsonText(text.str(), root, why)) {
        error = fmt::format("{}: {}: {}", from.string(), why.where, why.reason);
        return false;
    }
    root["settings"]["GraphicLevel"] = 0;
    std::ofstream(to) << root.dump(2);
    return true;
}

bool RunPlay(const Play& play, engine::Window& window, engine::Renderer& renderer) {
    const std::filesystem::path source =
        std::filesystem::path(BACKSTREETS_SOURCE_DIR) / "tests" / "scenarios" / play.scenario;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        fmt::format("bench_play_{}_{}.json", play.name, static_cast<long>(::getpid()));
    std::string error;
    if (!WriteLowQualityScenario(source, file, error)) {
        std::fprintf(stderr, "bench_play: %s\n", error.c_str());
        return false;
    }
    app::AppOptions options;
    options.script = file.string();

    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::duration<double, std::milli>;
    app::FrameTimes times;
    long long allocations = 0;
    long long frames = 0;
    auto frameStart = Clock::now();
    double frameStartCpu = app::ThreadCpuMilliseconds();
    double frameStartAllCpu = app::ProcessCpuMilliseconds();
    long long allocationsAtStart = bench::AllocationCount();
    int staticBuilds = 0;
    struct Drawn {
        engine::Renderer::Stats stats;
        int staticUploads;
        long long allocations;
    };
    std::vector<Drawn> drawn;  // beside each frame of `times`
    const app::FramePresenter present = [&](engine::Runtime& runtime) {
        const auto drawStart = Clock::now();
        renderer.DrawFrame(runtime, app::FrameOptionsFor(runtime));
        const auto presentStart = Clock::now();
        window.Present();
        renderer.WaitForGpu();
        const auto end = Clock::now();
        const size_t before = times.count();
        times.Add(
            {Milliseconds(drawStart - frameStart).count(),
             Milliseconds(presentStart - drawStart).count(),
             Milliseconds(end - presentStart).count(), app::ThreadCpuMilliseconds() - frameStartCpu,
             app::ProcessCpuMilliseconds() - frameStartAllCpu},
            runtime.scenes.GetActiveScene().name, runtime.time.unscaledTime,
            runtime.time.frameCount);
        const long long now = bench::AllocationCount();
        const engine::Renderer::Stats& stats = renderer.lastFrameStats();
        if (times.count() > before) {
            drawn.push_back({stats, stats.staticBuilds - staticBuilds, now - allocationsAtStart});
            allocations += now - allocationsAtStart;
            ++frames;
        }
        staticBuilds = stats.staticBuilds;
        frameStart = Clock::now();
        frameStartCpu = app::ThreadCpuMilliseconds();
        frameStartAllCpu = app::ProcessCpuMilliseconds();
        allocationsAtStart = bench::AllocationCount();
        return true;
    };
    std::ostringstream report, errors;
    const int exit = app::RunScenarioFile(options, report, errors, present);
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (exit != 0) {
        std::fprintf(stderr, "bench_play: %s did not pass (the figures are still printed)\n%s",
                     play.scenario, errors.str().c_str());
    }
    std::vector<double> totals, steps, draws, presents, cpu, allCpu;
    for (const app::FrameTimes::Frame& f : times.frames()) {
        totals.push_back(f.parts.totalMs());
        steps.push_back(f.parts.stepMs);
        draws.push_back(f.parts.drawMs);
        presents.push_back(f.parts.presentMs);
        cpu.push_back(f.parts.mainThreadCpuMs);
        allCpu.push_back(f.parts.allThreadsCpuMs);
    }
    long long over = 0;
    double longest = 0.0;
    for (double t : totals) {
        over += t > app::FrameTimes::kSlowFrameMs ? 1 : 0;
        longest = std::max(longest, t);
    }
    // The slowest frames and what they drew.
    std::vector<size_t> order(totals.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const size_t shown = std::min<size_t>(kSlowFramesShown, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown),
                      order.end(), [&](size_t a, size_t b) { return totals[a] > totals[b]; });
    for (size_t k = 0; k < shown; ++k) {
        const app::FrameTimes::Frame& f = times.frames()[order[k]];
        const Drawn& d = drawn[order[k]];
        std::printf(
            "  slow frame %lld at %.2f s: %.1f ms (step %.1f, draw %.1f, present %.1f, main CPU "
            "%.1f, all CPU %.1f); %d cameras, %d meshes, %d draw calls, %d static uploads, %lld "
            "allocations\n",
            static_cast<long long>(f.frame), f.gameTime, f.parts.totalMs(), f.parts.stepMs,
            f.parts.drawMs, f.parts.presentMs, f.parts.mainThreadCpuMs, f.parts.allThreadsCpuMs,
            d.stats.cameras, d.stats.meshesDrawn, d.stats.drawCalls, d.staticUploads,
            d.allocations);
    }
    const char* n = play.name;
    std::printf("%s (%s): %s\n", n, play.scenario, times.Summary().c_str());
    std::printf("%s", times.Details().c_str());
    std::printf("figure play_%s_frames %zu frames\n", n, totals.size());
    std::printf("figure play_%s_frame_ms %.2f ms\n", n, app::FrameTimes::Percentile(totals, 0.5));
    std::printf("figure play_%s_frame_p99_ms %.2f ms\n", n,
                app::FrameTimes::Percentile(totals, 0.99));
    std::printf("figure play_%s_frame_longest_ms %.2f ms\n", n, longest);
    std::printf("figure play_%s_over_33ms %lld frames\n", n, over);
    std::printf("figure play_%s_step_ms %.2f ms\n", n, app::FrameTimes::Percentile(steps, 0.5));
    std::printf("figure play_%s_draw_ms %.2f ms\n", n, app::FrameTimes::Percentile(draws, 0.5));
    std::printf("figure play_%s_present_ms %.2f ms\n", n,
                app::FrameTimes::Percentile(presents, 0.5));
    std::printf("figure play_%s_main_thread_cpu_ms %.2f ms\n", n,
                app::FrameTimes::Percentile(cpu, 0.5));
    std::printf("figure play_%s_all_threads_cpu_ms %.2f ms\n", n,
                app::FrameTimes::Percentile(allCpu, 0.5));
    std::printf("figure play_%s_main_thread_cpu_longest_ms %.2f ms\n", n,
                *std::max_element(cpu.begin(), cpu.end()));
    std::printf("figure play_%s_allocations_per_frame %.1f allocations\n", n,
                frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0);
    std::fflush(stdout);
    return exit == 0;
}

}  // namespace

int main(int argc, char** argv) {
    app::KeepFreedHeapForReuse();  // as the game does
    engine::WindowOptions windowOptions;
    windowOptions.hidden = true;
    windowOptions.vsync = false;
    windowOptions.videoDriver = "offscreen";
    std::string error;
    std::unique_ptr<engine::Window> window = engine::Window::Open(windowOptions, error);
    std::unique_ptr<engine::Renderer> renderer =
        window ? engine::Renderer::Create(*window, error,
                                          std::filesystem::path(BACKSTREETS_SOURCE_DIR) / "content")
               : nullptr;
    if (!renderer) {
        std::printf("bench_play: skipped: no GL context (%s)\n", error.c_str());
        return 0;
    }
    std::vector<std::string> chosen(argv + 1, argv + argc);
    std::printf("bench_play: %s, load average %s\n", window->glRenderer().c_str(),
                LoadAverage().c_str());
    bool passed = true;
    for (const Play& play : kPlays) {
        if (!chosen.empty() && std::find(chosen.begin(), chosen.end(), play.name) == chosen.end())
            continue;
        passed = RunPlay(play, *window, *renderer) && passed;
        std::printf("bench_play: load average %s\n", LoadAverage().c_str());
    }
    return passed ? 0 : 1;
}
