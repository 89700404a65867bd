// Whole frames in a window on SDL's offscreen driver (Mesa llvmpipe where there is no GPU):
// a scene of 2 000 mesh objects with a minimap camera and 200 UI widgets, stepped and drawn
// at quality levels 0 and 3. A frame is timed to the end of the GPU's work.
//
//   figure render_frame_quality_0 MILLISECONDS ms
//   figure render_frame_quality_3 MILLISECONDS ms

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "engine/core/engine.h"
#include "engine/core/quality.h"
#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/ui_painter.h"
#include "engine/render/window.h"
#include "engine/services/frame_services.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui.h"

namespace {

// Times one fixed synthetic scene at each requested quality level and prints the mean wall time
// per frame. The benchmark function borrows a single shared fixture, steps and draws it in a loop,
// and leaves its result in a map that main prints once the library has finished. Because the
// fixture is shared, a later level carries on from the simulation state the earlier one left, with
// the same objects.
constexpr int kObjects = 2000;
constexpr int kWidgets = 200;

struct Spinner : engine::Behaviour {
    float degreesPerSecond = 45.0f;
    void Update() { transform().Rotate({0.0f, degreesPerSecond * time().deltaTime, 0.0f}); }
};

void BuildScene(engine::Runtime& runtime) {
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
        // Blocks fill 50 columns by 40 rows, 4 units apart: i = 51 is column 1, row 1, so x = -96
        // and z = -56.
        const float x = static_cast<float>(i % 50) * 4.0f - 100.0f;
        const float z = static_cast<float>(i / 50) * 4.0f - 60.0f;
        object.transform().SetPosition({x, 1.0f, z});
        auto& mesh = object.AddComponent<engine::MeshRenderer>();
        // The cast needs the enum to have values 0 to 3. The spinner test below uses the same
        // remainder, so all 500 spinning blocks share shape 0.
        mesh.mesh = static_cast<engine::MeshShape>(i % 4);
        mesh.color = {0.3f + 0.7f * static_cast<float>(i % 7) / 7.0f, 0.5f, 0.8f, 1.0f};
        if (i % 4 == 0) object.AddComponent<Spinner>();
        // A multiple of 100 is also a multiple of 4, so the 20 blocks that get a line also spin.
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
        // Twenty columns by ten rows at a pitch of 60, symmetric about the anchor: x runs from
        // -570 to 570 and y from -270 to 270. The 50 by 40 size below keeps neighbours from
        // overlapping.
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

// Members are destroyed in reverse order, so the runtime goes first, then the renderer, and last
// the window it was created from.
struct Fixture {
    std::unique_ptr<engine::Window> window;
    std::unique_ptr<engine::Renderer> renderer;
    std::unique_ptr<engine::Runtime> runtime;
    bool ok = false;
    std::string error;

    Fixture() {
        engine::WindowOptions options;
        options.hidden = true;
        options.vsync = false;
        options.videoDriver = "offscreen";
        window = engine::Window::Open(options, error);
        if (window) renderer = engine::Renderer::Create(*window, error);
        // Catches both failures, since the renderer stays null when the window did not open. The
        // runtime is then null too, so callers must check ok before calling Frame.
        if (!renderer) return;
        runtime = std::make_unique<engine::Runtime>();
        engine::CreateFrameServices(*runtime);
        BuildScene(*runtime);
        ok = true;
    }
    // The level indexes the quality list without a range check. The time step is fixed, so the
    // scene advances equally per frame however long drawing takes.
    void Frame(int level) {
        runtime->Step(1.0f / 60.0f);
        engine::RenderFrameOptions options;
        options.quality = runtime->Get<engine::Quality>().levels()[static_cast<size_t>(level)];
        options.paintUi = engine::UiPainter(*runtime);
        renderer->DrawFrame(*runtime, options);
        renderer->WaitForGpu();
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// The library may call the benchmark several times per level while it settles on an iteration
// count; each call overwrites the entry, so the last run's mean remains.
std::map<int, double> secondsPerFrame;

void BM_RenderFrame(benchmark::State& state) {
    Fixture& f = Shared();
    // Returning before the timing loop leaves no map entry, so main prints no figure for this
    // level.
    if (!f.ok) {
        state.SkipWithError(("no GL context: " + f.error).c_str());
        return;
    }
    const int level = static_cast<int>(state.range(0));
    // Runs before the clock is read, so these frames stay out of the mean.
    for (int i = 0; i < 3; ++i) f.Frame(level);  // buffers sized, shaders warm
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) f.Frame(level);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    secondsPerFrame[level] = seconds / static_cast<double>(state.iterations());
    // Both counters describe only the last frame drawn, not a sum over the run.
    state.counters["meshes"] = f.renderer->lastFrameStats().meshesDrawn;
    state.counters["cameras"] = f.renderer->lastFrameStats().cameras;
}
BENCHMARK(BM_RenderFrame)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The map is ordered, so figures come out by ascending level; 0.0125 seconds prints as 12.50
    // ms.
    for (const auto& [level, seconds] : secondsPerFrame) {
        std::printf("figure render_frame_quality_%d %.2f ms\n", level, seconds * 1e3);
    }
    benchmark::Shutdown();
    return 0;
}
