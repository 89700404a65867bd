// Drawing through the window's own renderer, on SDL's offscreen driver (Mesa llvmpipe where
// there is no GPU) at 1280x720 with vsync off:
//
// - The City as the game plays it, at the title's three graphics levels (low, medium, high):
//   the player standing at the start, with the minimap and the HUD. The levels are measured
//   in interleaved rounds, so that a busy machine slows each of them alike. A frame is the
//   step, the draw, the present and the wait for the GPU (llvmpipe's threads) to finish, as
//   the window's frame is. Its CPU time counts every thread of the program, llvmpipe's
//   rasterising threads too: on a busy machine it moves less than the wall time.
// - A made-up scene of 2 000 mesh objects (a quarter of them turning) with a minimap camera
//   and 200 UI widgets, at the lowest and the highest level: what many moving meshes cost.
//
//   figure render_city_LEVEL_frame_ms MS ms          median whole frame
//   figure render_city_LEVEL_frame_p99_ms MS ms
//   figure render_city_LEVEL_fps FPS fps              1000 / the median frame
//   figure render_city_LEVEL_cpu_ms MS ms            CPU time of a frame, every thread
//   figure render_city_LEVEL_draw_ms MS ms           the renderer's draw call (wall time)
//   figure render_city_LEVEL_draw_calls N calls      per frame: shadow map, cameras, lines, UI
//   figure render_city_LEVEL_meshes N meshes         drawn per frame, over every camera
//   figure render_city_LEVEL_allocations_per_frame N allocations
//   figure render_city_LEVEL_static_uploads N uploads  of the meshes that hold still, in all
//   figure render_many_meshes_quality_Q_ms MS ms
//
// With no GL context (no display and no offscreen driver) it says so and skips.
//
// `--levels=high` (a comma-separated list of low, medium, high) and `--rounds=N` (8 unless
// told) narrow the City figures, e.g. to profile one level:
//   bench_render --benchmark_filter=NONE --levels=high --rounds=20

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/window_run.h"
#include "bench/common/bench_support.h"
#include "bench/common/game_runtime.h"
#include "engine/core/engine.h"
#include "engine/core/quality.h"
#include "engine/platform/window.h"
#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/ui_painter.h"
#include "engine/services/frame_services.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The title's graphics levels and the quality levels they select.
struct GraphicsLevel {
    const char* name;
    int quality;
};
constexpr std::array<GraphicsLevel, 3> kGraphicsLevels{{{"low", 0}, {"medium", 1}, {"high", 3}}};

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of every thread of the program: the game's and the software renderer's.
double ProcessCpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The window and its renderer, opened once for the program (one GL context).
struct Screen {
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::Renderer> renderer;
    std::string error;

    Screen() {
        engine::WindowOptions options;
        options.hidden = true;
        options.vsync = false;
        options.videoDriver = "offscreen";
        window = engine::Window::Open(options, error);
        if (window) renderer = engine::Renderer::Create(*window, error);
    }
    bool ok() const { return renderer != nullptr; }
};

Screen& TheScreen() {
    static Screen screen;
    return screen;
}

// --- The City -----------------------------------------------------------------------------

struct CityFrame {
    double frameMs = 0.0;  // wall time
    double cpuMs = 0.0;    // CPU time of every thread
    double drawMs = 0.0;   // wall time of the renderer's draw call
};

class CityView {
public:
    CityView() : runtime_(bench::GameRuntime()) {
        bench::LoadCity(*runtime_);
        // Six seconds into play: the HUD laid out, the camera settled behind the player, and
        // the meshes that hold still in the renderer's static buffers.
        for (int i = 0; i < 360; ++i) Frame(0);
    }

    CityFrame Frame(int quality) {
        Screen& screen = TheScreen();
        runtime_->Get<engine::Quality>().SetLevel(quality);
        const auto start = Clock::now();
        const double cpuStart = ProcessCpuMilliseconds();
        runtime_->Step(kFrame);
        const auto drawStart = Clock::now();
        screen.renderer->DrawFrame(*runtime_, app::FrameOptionsFor(*runtime_, nullptr));
        const double drawMs = MillisecondsSince(drawStart);
        screen.window->Present();
        screen.renderer->WaitForGpu();
        return {MillisecondsSince(start), ProcessCpuMilliseconds() - cpuStart, drawMs};
    }

private:
    std::unique_ptr<engine::Runtime> runtime_;
};

CityView& TheCity() {
    static CityView city;
    return city;
}

void BM_CityFrame(benchmark::State& state) {
    if (!TheScreen().ok()) {
        state.SkipWithError(("no GL context: " + TheScreen().error).c_str());
        return;
    }
    const GraphicsLevel level = kGraphicsLevels[static_cast<size_t>(state.range(0))];
    CityView& city = TheCity();
    for (int i = 0; i < 5; ++i) city.Frame(level.quality);  // buffers sized, shaders warm
    double drawMs = 0.0;
    for (auto _ : state) drawMs += city.Frame(level.quality).drawMs;
    state.SetLabel(level.name);
    state.counters["draw_ms"] = drawMs / static_cast<double>(state.iterations());
    state.counters["draw_calls"] = TheScreen().renderer->lastFrameStats().drawCalls;
    state.counters["meshes"] = TheScreen().renderer->lastFrameStats().meshesDrawn;
}
BENCHMARK(BM_CityFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Which levels the City figures measure, and for how many rounds (the command line's
// --levels and --rounds).
struct CityOptions {
    std::array<bool, kGraphicsLevels.size()> levels{true, true, true};
    int rounds = 8;
};

// Takes --levels=... and --rounds=N out of the arguments; false with a message on a bad one.
bool TakeCityOptions(int& argc, char** argv, CityOptions& options) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--levels=", 0) == 0) {
            options.levels.fill(false);
            std::string list = arg.substr(9) + ",";
            for (size_t start = 0, comma; (comma = list.find(',', start)) != std::string::npos;
                 start = comma + 1) {
                const std::string name = list.substr(start, comma - start);
                const auto it =
                    std::find_if(kGraphicsLevels.begin(), kGraphicsLevels.end(),
                                 [&](const GraphicsLevel& level) { return name == level.name; });
                if (it == kGraphicsLevels.end()) {
                    std::fprintf(stderr,
                                 "bench_render: --levels: no level '%s' (low, medium, high)\n",
                                 name.c_str());
                    return false;
                }
                options.levels[static_cast<size_t>(it - kGraphicsLevels.begin())] = true;
            }
        } else if (arg.rfind("--rounds=", 0) == 0) {
            options.rounds = std::atoi(arg.c_str() + 9);
            if (options.rounds < 1) {
                std::fprintf(stderr, "bench_render: --rounds: '%s' is not a count of 1 or more\n",
                             arg.c_str() + 9);
                return false;
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return true;
}

CityOptions cityOptions;

// Each level in turn for a few frames, round after round.
void CityFigures() {
    const int kRounds = cityOptions.rounds;
    constexpr int kFramesPerRound = 40;
    CityView& city = TheCity();
    std::array<std::vector<double>, kGraphicsLevels.size()> frameMs, cpuMs, drawMs;
    std::array<long long, kGraphicsLevels.size()> allocations{};
    std::array<int, kGraphicsLevels.size()> staticBuilds{};
    std::array<engine::Renderer::Stats, kGraphicsLevels.size()> stats{};
    for (int round = 0; round < kRounds; ++round) {
        for (size_t l = 0; l < kGraphicsLevels.size(); ++l) {
            if (!cityOptions.levels[l]) continue;
            const int quality = kGraphicsLevels[l].quality;
            for (int i = 0; i < 3; ++i) city.Frame(quality);  // the level's targets in place
            const long long before = bench::AllocationCount();
            const int buildsBefore = TheScreen().renderer->lastFrameStats().staticBuilds;
            for (int i = 0; i < kFramesPerRound; ++i) {
                const CityFrame frame = city.Frame(quality);
                frameMs[l].push_back(frame.frameMs);
                cpuMs[l].push_back(frame.cpuMs);
                drawMs[l].push_back(frame.drawMs);
            }
            allocations[l] += bench::AllocationCount() - before;
            staticBuilds[l] += TheScreen().renderer->lastFrameStats().staticBuilds - buildsBefore;
            stats[l] = TheScreen().renderer->lastFrameStats();
        }
    }
    for (size_t l = 0; l < kGraphicsLevels.size(); ++l) {
        if (!cityOptions.levels[l]) continue;
        const char* name = kGraphicsLevels[l].name;
        const double median = bench::Percentile(frameMs[l], 0.5);
        std::printf("figure render_city_%s_frame_ms %.2f ms\n", name, median);
        std::printf("figure render_city_%s_frame_p99_ms %.2f ms\n", name,
                    bench::Percentile(frameMs[l], 0.99));
        std::printf("figure render_city_%s_fps %.1f fps\n", name, 1000.0 / median);
        std::printf("figure render_city_%s_cpu_ms %.2f ms\n", name,
                    bench::Percentile(cpuMs[l], 0.5));
        std::printf("figure render_city_%s_draw_ms %.3f ms\n", name,
                    bench::Percentile(drawMs[l], 0.5));
        std::printf("figure render_city_%s_draw_calls %d calls\n", name, stats[l].drawCalls);
        std::printf("figure render_city_%s_meshes %d meshes\n", name, stats[l].meshesDrawn);
        std::printf("figure render_city_%s_allocations_per_frame %.1f allocations\n", name,
                    static_cast<double>(allocations[l]) / (kRounds * kFramesPerRound));
        std::printf("figure render_city_%s_static_uploads %d uploads\n", name, staticBuilds[l]);
    }
}

// --- Many moving meshes -------------------------------------------------------------------

constexpr int kObjects = 2000;
constexpr int kWidgets = 200;

struct Spinner : engine::Behaviour {
    float degreesPerSecond = 45.0f;
    void Update() { transform().Rotate({0.0f, degreesPerSecond * time().deltaTime, 0.0f}); }
};

void BuildManyMeshes(engine::Runtime& runtime) {
    auto& camera = runtime.CreateObject("Main Camera");
    camera.tag = "MainCamera";
    camera.AddComponent<engine::Camera>();
    camera.transform().SetPosition({0.0f, 25.0f, -60.0f});
    camera.transform().LookAt({0.0f, 0.0f, 20.0f});
    auto& minimap = runtime.CreateObject("MiniMap");
    auto& minimapCamera = minimap.AddComponent<engine::Camera>();
    minimapCamera.rect = {0.75f, 0.7f, 0.23f, 0.28f};
    minimapCamera.depth = 1.0f;
    minimap.transform().SetPosition({0.0f, 50.0f, 0.0f});
    minimap.transform().SetEulerAngles({90.0f, 0.0f, 0.0f});

    auto& ground = runtime.CreateObject("Ground");
    ground.transform().SetLocalScale({20.0f, 1.0f, 20.0f});
    ground.AddComponent<engine::MeshRenderer>().mesh = engine::MeshShape::Plane;

    for (int i = 0; i < kObjects; ++i) {
        auto& object = runtime.CreateObject("Block");
        const float x = static_cast<float>(i % 50) * 4.0f - 100.0f;
        const float z = static_cast<float>(i / 50) * 4.0f - 60.0f;
        object.transform().SetPosition({x, 1.0f, z});
        auto& mesh = object.AddComponent<engine::MeshRenderer>();
        mesh.mesh = static_cast<engine::MeshShape>(i % 4);
        mesh.color = {0.3f + 0.7f * static_cast<float>(i % 7) / 7.0f, 0.5f, 0.8f, 1.0f};
        if (i % 4 == 0) object.AddComponent<Spinner>();
        if (i % 100 == 0) {
            auto& line = object.AddComponent<engine::LineRenderer>();
            line.points = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 30.0f}};
        }
    }

    auto& canvas = runtime.CreateObject("Canvas");
    canvas.AddComponent<engine::Canvas>();
    auto& canvasRect = canvas.AddComponent<engine::RectTransform>();
    canvasRect.anchorMin = {0.0f, 0.0f, 0.0f};
    canvasRect.anchorMax = {1.0f, 1.0f, 0.0f};
    canvasRect.sizeDelta = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < kWidgets; ++i) {
        auto& widget = runtime.CreateObject(fmt::format("Widget{}", i));
        widget.transform().SetParent(&canvas.transform(), false);
        auto& rect = widget.AddComponent<engine::RectTransform>();
        rect.anchoredPosition = {static_cast<float>(i % 20) * 60.0f - 570.0f,
                                 static_cast<float>(i / 20) * 60.0f - 270.0f, 0.0f};
        rect.sizeDelta = {50.0f, 40.0f, 0.0f};
        if (i % 2 == 0) {
            widget.AddComponent<engine::Image>().color = {0.1f, 0.2f, 0.4f, 0.6f};
        } else {
            auto& text = widget.AddComponent<engine::Text>();
            text.text = fmt::format("{:03}", i);
            text.fontSize = 18;
            text.color = {1.0f, 1.0f, 1.0f, 1.0f};
        }
    }
}

std::array<double, 4> manyMeshesMs{};

void BM_ManyMeshes(benchmark::State& state) {
    Screen& screen = TheScreen();
    if (!screen.ok()) {
        state.SkipWithError(("no GL context: " + screen.error).c_str());
        return;
    }
    engine::Runtime runtime;
    engine::CreateFrameServices(runtime);
    BuildManyMeshes(runtime);
    const int level = static_cast<int>(state.range(0));
    auto frame = [&] {
        runtime.Step(kFrame);
        engine::RenderFrameOptions options;
        options.quality = runtime.Get<engine::Quality>().levels()[static_cast<size_t>(level)];
        options.paintUi = engine::UiPainter(runtime);
        screen.renderer->DrawFrame(runtime, options);
        screen.renderer->WaitForGpu();
    };
    for (int i = 0; i < 3; ++i) frame();
    const auto begin = Clock::now();
    for (auto _ : state) frame();
    manyMeshesMs[static_cast<size_t>(level)] =
        MillisecondsSince(begin) / static_cast<double>(state.iterations());
    state.counters["meshes"] = screen.renderer->lastFrameStats().meshesDrawn;
    state.counters["draw_calls"] = screen.renderer->lastFrameStats().drawCalls;
}
BENCHMARK(BM_ManyMeshes)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void HeadlineFigures() {
    if (!TheScreen().ok()) return;
    CityFigures();
    for (int level : {0, 3}) {
        if (manyMeshesMs[static_cast<size_t>(level)] == 0.0) continue;  // filtered out
        std::printf("figure render_many_meshes_quality_%d_ms %.2f ms\n", level,
                    manyMeshesMs[static_cast<size_t>(level)]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!TakeCityOptions(argc, argv, cityOptions)) return 2;
    if (!TheScreen().ok()) {
        std::printf("bench_render: skipped: no GL context (%s)\n", TheScreen().error.c_str());
        return 0;
    }
    return bench::RunBenchmarks(argc, argv, HeadlineFigures);
}
