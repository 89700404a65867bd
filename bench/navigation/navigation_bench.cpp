// Navigation benchmarks: the bake of a 400 m test city, crowd steps of our agents beside the
// same crowd driven through Detour directly, and a path query.
//
// Crowd steps are repeated three times and compared by their medians. Prints, after the table:
//   figure navigation_bake_city_400m SECONDS s
//   figure navigation_crowd_step_N MILLISECONDS ms
//   ratio navigation_crowd_N OURS/DETOUR
//   figure navigation_path_query MICROSECONDS us
//   figure navigation_city_navmesh_load MILLISECONDS ms

#include <benchmark/benchmark.h>

#include <DetourCrowd.h>
#include <DetourNavMesh.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/common/raw_detour.h"
#include "engine/core/runtime.h"
#include "engine/navigation/nav_bake.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/navigation/navigation.h"
#include "engine/services/frame_services.h"

namespace {

using engine::Vector3;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kCrowdFrames = 240;

// 400 x 400 m of ground with a 10 x 10 grid of 28 m blocks and 12 m streets between them.
engine::NavGeometry TestCity() {
    engine::NavGeometry g;
    g.AddGround(0.0f, 0.0f, 0.0f, 400.0f, 400.0f);
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            const float x = -200.0f + 40.0f * static_cast<float>(i) + 20.0f;
            const float z = -200.0f + 40.0f * static_cast<float>(j) + 20.0f;
            const float height = 8.0f + static_cast<float>((i * 7 + j * 3) % 5) * 4.0f;
            g.AddBox(Vector3(x, height * 0.5f, z), Vector3(28.0f, height, 28.0f));
        }
    }
    return g;
}

const engine::NavMeshData& CityMesh() {
    static const engine::NavMeshData data =
        engine::BakeNavMesh(TestCity(), engine::NavBakeSettings{});
    return data;
}

// Starts on the streets and targets across the city, the same for both sides.
struct Chase {
    std::vector<Vector3> starts, targets;
};

Chase MakeChase(engine::Navigation& nav, int count) {
    Chase chase;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    while (static_cast<int>(chase.starts.size()) < count) {
        // A point on a street line (x or z on a multiple of 40 m), anywhere along it.
        const float along = -195.0f + next() * 390.0f;
        const float street = -200.0f +
                             40.0f * static_cast<float>(static_cast<int>(next() * 10.0f)) +
                             (next() - 0.5f) * 6.0f;
        const Vector3 p =
            next() < 0.5f ? Vector3(street, 0.0f, along) : Vector3(along, 0.0f, street);
        Vector3 start, target;
        if (!nav.SamplePosition(p, 1.0f, start) || !nav.SamplePosition(-p, 1.0f, target)) continue;
        chase.starts.push_back(start);
        chase.targets.push_back(target);
    }
    return chase;
}

// Our side: a runtime whose objects carry NavMeshAgents.
struct OurWorld {
    std::unique_ptr<engine::Runtime> owned = engine::NewRuntime();
    engine::Runtime& runtime = *owned;
    OurWorld(int count) {
        engine::Navigation& nav = runtime.Get<engine::Navigation>();
        std::string error;
        if (!nav.Use(CityMesh(), error))
            std::fprintf(stderr, "navmesh refused: %s\n", error.c_str());
        const Chase chase = MakeChase(nav, count);
        for (int i = 0; i < count; ++i) {
            engine::GameObject& object = runtime.CreateObject("Agent");
            object.transform().SetPosition(chase.starts[static_cast<size_t>(i)]);
            object.AddComponent<engine::NavMeshAgent>().SetDestination(
                chase.targets[static_cast<size_t>(i)]);
        }
    }
    void Step() { runtime.Step(kFrame); }
};

// The reference: the same mesh, crowd settings, agents and requests through Detour alone.
struct DetourWorld {
    dtNavMesh* mesh = nullptr;
    dtCrowd* crowd = dtAllocCrowd();
    DetourWorld(int count) {
        const engine::NavMeshData& data = CityMesh();
        mesh = bench::RawDetourMesh(data);
        crowd->init(4096, 1.0f, mesh);
        dtObstacleAvoidanceParams avoidance = *crowd->getObstacleAvoidanceParams(0);
        avoidance.velBias = 0.5f;
        avoidance.adaptiveDivs = 5;
        avoidance.adaptiveRings = 2;
        avoidance.adaptiveDepth = 1;
        crowd->setObstacleAvoidanceParams(0, &avoidance);

        engine::Runtime scratch;  // only for picking the same points
        engine::CreateFrameServices(scratch);
        std::string error;
        scratch.Get<engine::Navigation>().Use(data, error);
        const Chase chase = MakeChase(scratch.Get<engine::Navigation>(), count);
        for (int i = 0; i < count; ++i) {
            dtCrowdAgentParams ap{};
            ap.radius = 0.4f;
            ap.height = 1.8f;
            ap.maxAcceleration = 8.0f;
            ap.maxSpeed = 3.5f;
            ap.collisionQueryRange = ap.radius * 12.0f;
            ap.pathOptimizationRange = ap.radius * 30.0f;
            ap.separationWeight = 2.0f;
            ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS |
                             DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_OBSTACLE_AVOIDANCE |
                             DT_CROWD_SEPARATION;
            const int index = crowd->addAgent(&chase.starts[static_cast<size_t>(i)].x, &ap);
            const float extents[3] = {1.0f, 2.0f, 1.0f};
            dtPolyRef ref = 0;
            float nearest[3];
            crowd->getNavMeshQuery()->findNearestPoly(&chase.targets[static_cast<size_t>(i)].x,
                                                      extents, crowd->getFilter(0), &ref, nearest);
            crowd->requestMoveTarget(index, ref, nearest);
        }
    }
    ~DetourWorld() {
        dtFreeCrowd(crowd);
        dtFreeNavMesh(mesh);
    }
    void Step() { crowd->update(kFrame, nullptr); }
};

void BM_BakeCity400m(benchmark::State& state) {
    const engine::NavGeometry city = TestCity();
    for (auto _ : state) {
        engine::NavMeshData data = engine::BakeNavMesh(city, engine::NavBakeSettings{});
        benchmark::DoNotOptimize(data.tiles.data());
    }
}
BENCHMARK(BM_BakeCity400m)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

template <class World>
void BM_CrowdStep(benchmark::State& state) {
    World world(static_cast<int>(state.range(0)));
    for (int i = 0; i < 10; ++i) world.Step();  // first paths planned
    for (auto _ : state) world.Step();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_TEMPLATE(BM_CrowdStep, OurWorld)
    ->Name("BM_CrowdOurs")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(4000)
    ->Iterations(kCrowdFrames)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(BM_CrowdStep, DetourWorld)
    ->Name("BM_CrowdDetour")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(4000)
    ->Iterations(kCrowdFrames)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

void BM_PathQuery(benchmark::State& state) {
    engine::Runtime runtime;
    engine::CreateFrameServices(runtime);
    engine::Navigation& nav = runtime.Get<engine::Navigation>();
    std::string error;
    nav.Use(CityMesh(), error);
    const Chase chase = MakeChase(nav, 64);
    std::vector<Vector3> corners;
    size_t i = 0;
    for (auto _ : state) {
        nav.CalculatePath(chase.starts[i % 64], chase.targets[i % 64], corners);
        benchmark::DoNotOptimize(corners.data());
        ++i;
    }
}
BENCHMARK(BM_PathQuery)->Unit(benchmark::kMicrosecond);

// The City's baked navmesh from its file: read, checked against the file's length and
// Detour's limits, handed to Detour and a crowd made over it.
void BM_NavMeshLoadCity(benchmark::State& state) {
    const std::filesystem::path file =
        std::filesystem::path(BACKSTREETS_CONTENT_DIR) / "navmesh" / "City.navmesh";
    for (auto _ : state) {
        engine::NavMeshData data;
        std::string error;
        if (engine::ReadNavMeshFile(file, data, error) != engine::NavFileStatus::Ok) {
            state.SkipWithError(("cannot read " + file.string() + ": " + error).c_str());
            return;
        }
        engine::Runtime runtime;
        engine::CreateFrameServices(runtime);
        if (!runtime.Get<engine::Navigation>().Use(data, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}
BENCHMARK(BM_NavMeshLoadCity)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration for the figure and ratio lines.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            seconds[run.benchmark_name()] =
                run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond   ? 1e-3
                                             : run.time_unit == benchmark::kMicrosecond ? 1e-6
                                                                                        : 1e-9);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The first run of that name, or its median when it was repeated.
    auto get = [&](const std::string& prefix) -> double {
        double first = 0.0;
        for (const auto& [name, value] : reporter.seconds) {
            if (name.rfind(prefix, 0) != 0) continue;
            if (name.size() > 7 && name.compare(name.size() - 7, 7, "_median") == 0) return value;
            if (first == 0.0) first = value;
        }
        return first;
    };
    std::printf("\n");  // past the table's colour codes, so that the lines start clean
    if (double bake = get("BM_BakeCity400m"); bake > 0.0)
        std::printf("figure navigation_bake_city_400m %.3f s\n", bake);
    for (int n : {100, 1000, 4000}) {
        const double ours = get("BM_CrowdOurs/" + std::to_string(n) + "/");
        const double detour = get("BM_CrowdDetour/" + std::to_string(n) + "/");
        if (ours > 0.0) std::printf("figure navigation_crowd_step_%d %.3f ms\n", n, ours * 1e3);
        if (ours > 0.0 && detour > 0.0)
            std::printf("ratio navigation_crowd_%d %.3f\n", n, ours / detour);
    }
    if (double query = get("BM_PathQuery"); query > 0.0)
        std::printf("figure navigation_path_query %.1f us\n", query * 1e6);
    if (double load = get("BM_NavMeshLoadCity"); load > 0.0)
        std::printf("figure navigation_city_navmesh_load %.2f ms\n", load * 1e3);
    benchmark::Shutdown();
    return 0;
}
