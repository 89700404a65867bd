// Loading a scene file of 1 000 to 100 000 objects: reading, checking and building, from a
// scene load request to the objects awake. Streets of lamps and cars: plain objects with a
// couple of components, references between them, nested children and template instances.
// The time per object should not grow with the size of the file.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <unistd.h>
#include "bench/common/bench_support.h"

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/core/engine.h"
#include "engine/services/frame_services.h"

namespace {

// Generates street scenes as JSON files in a temporary directory and times how long a fresh engine
// runtime takes to load each one. The scene text names component types and field names that must
// match what the component descriptions register, so the two change together. One list of sizes
// decides which files exist, and both the registered benchmark and the headline figures load from
// those files by name. Each timed load starts from a new runtime, whose setup and teardown stay
// outside the measurement, and a load that gives the wrong object count ends the program.
enum class Kind { Lamp, Car, Sign };

// Mixes numbers, text, a colour, an enum, an object reference and a list of vectors, so a load has
// to convert each of these kinds of field.
struct StreetPart : engine::Behaviour {
    float speed = 0.0f;
    int lane = 0;
    std::string label;
    engine::Color tint{1.0f};
    Kind kind = Kind::Lamp;
    engine::Ref<engine::GameObject> next;
    std::vector<engine::Vector3> points;
    static void Describe(engine::TypeInfo<StreetPart>& t) {
        t.Name("StreetPart");
        t.Field("speed", &StreetPart::speed);
        t.Field("lane", &StreetPart::lane);
        t.Field("label", &StreetPart::label);
        t.Field("tint", &StreetPart::tint);
        t.Field("kind", &StreetPart::kind,
                {{"Lamp", Kind::Lamp}, {"Car", Kind::Car}, {"Sign", Kind::Sign}});
        t.Field("next", &StreetPart::next);
        t.Field("points", &StreetPart::points);
        // Tests the values of one part: lane -1 yields the message, while the lanes used here (0
        // by default, 1 on street roots, 2 in the car template) do not.
        t.Check([](const StreetPart& p) {
            return p.lane < 0 ? std::string("lane must not be negative") : std::string();
        });
    }
};

struct Light : engine::Behaviour {
    float range = 5.0f;
    // Refers to a component rather than an object: each bulb names the StreetPart on its parent
    // lamp, as in "@l7:StreetPart".
    engine::Ref<StreetPart> owner;
    static void Describe(engine::TypeInfo<Light>& t) {
        t.Name("Light");
        t.Field("range", &Light::range);
        t.Field("owner", &Light::owner);
    }
};

// Each size must be a multiple of 5, because a street is 5 objects and LoadOnce demands the exact
// count. Keep them ascending, since the growth figure takes its ends from the first and last
// entries.
const int kSizes[] = {1000, 5000, 10000, 100000};

std::string SceneName(int objects) {
    return "Streets" + std::to_string(objects);
}

// Streets of 5 objects: a street root, a lamp with a bulb child, and two car instances of a
// template of one object.
std::string GenerateScene(int objects) {
    std::string text = "// generated\n{\"objects\": [\n";
    for (int street = 0; street < objects / 5; ++street) {
        if (street > 0) text += ",\n";
        // The last street points back to the first: with 1000 objects there are 200 streets, so
        // street 199 gets (199 + 1) % 200 = 0. The others point to a street that comes later in
        // the file.
        const int next = (street + 1) % (objects / 5);
        text += fmt::format(
            R"({{"id": "s{0}", "name": "Street{0}", "position": [{0}, 0, 0], "components": [)"
            R"({{"type": "StreetPart", "label": "street {0}", "kind": "Sign", "next": "@s{1}", "lane": 1}}],)"
            R"( "children": [)"
            R"({{"id": "l{0}", "name": "Lamp", "position": [0, 0, 2], "rotation": [0, 45, 0], "layer": "Default",)"
            R"( "components": [{{"type": "StreetPart", "tint": "#FFEEAA", "points": [[0, 0, 0], [0, 4, 0]]}}],)"
            R"( "children": [{{"name": "Bulb", "components": [{{"type": "Light", "range": 8, "owner": "@l{0}:StreetPart"}}]}}]}},)"
            R"( {{"template": "Car", "position": [0, 0, -2], "components": [{{"type": "StreetPart", "speed": 12}}]}},)"
            R"( {{"template": "Car", "position": [0, 0, -6]}}]}})",
            street, next);
    }
    text += "\n]}\n";
    return text;
}

class BenchContent {
public:
    // The process id in the path keeps benchmark runs going on at the same time out of each
    // other's files.
    BenchContent()
        : root_(std::filesystem::temp_directory_path() /
                ("backstreets-bench-assets-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(root_ / "scenes");
        std::filesystem::create_directories(root_ / "templates");
        std::ofstream(root_ / "templates" / "Car.json")
            << R"({"name": "Car", "tag": "Vehicle", "components": [{"type": "StreetPart", "kind": "Car", "speed": 8, "lane": 2}]})";
        // Each stream is a temporary that closes at the end of its statement, so the file is fully
        // written before a load can read it.
        for (const int objects : kSizes)
            std::ofstream(root_ / "scenes" / (SceneName(objects) + ".json"))
                << GenerateScene(objects);
    }
    ~BenchContent() { std::filesystem::remove_all(root_); }
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

std::unique_ptr<engine::Runtime> MakeRuntime(const BenchContent& content) {
    auto runtime = std::make_unique<engine::Runtime>();
    engine::CreateFrameServices(*runtime);
    runtime->Get<engine::ComponentRegistry>().Register<StreetPart>();
    runtime->Get<engine::ComponentRegistry>().Register<Light>();
    runtime->Get<engine::Assets>().SetContentRoot(content.root());
    runtime->Get<engine::Assets>().InstallSceneSource();
    return runtime;
}

void LoadOnce(engine::Runtime& runtime, int objects) {
    // Checking the count as well as the result keeps a partly built scene from being timed as a
    // fast load.
    if (!runtime.scenes.LoadNow(SceneName(objects)) ||
        runtime.objects().size() != static_cast<size_t>(objects)) {
        std::fprintf(stderr, "the generated scene did not load as expected\n");
        std::exit(1);
    }
}

void BM_LoadScene(benchmark::State& state) {
    // Static, so the files are written once and shared by every size and repeat of this benchmark.
    static const BenchContent content;
    const int objects = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto runtime = MakeRuntime(content);
        state.ResumeTiming();
        LoadOnce(*runtime, objects);
        // Destroying the loaded objects happens with the clock stopped, so only the load counts.
        state.PauseTiming();
        runtime.reset();
        state.ResumeTiming();
    }
    state.counters["objects"] = objects;
}
// Each argument must also be in kSizes, as only those scenes are written.
BENCHMARK(BM_LoadScene)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// Each round's runtime is destroyed after the clock has been read, so teardown is left out.
double MedianLoadMilliseconds(const BenchContent& content, int objects, int rounds) {
    std::vector<double> milliseconds;
    for (int i = 0; i < rounds; ++i) {
        auto runtime = MakeRuntime(content);
        const auto start = std::chrono::steady_clock::now();
        LoadOnce(*runtime, objects);
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    return bench::Percentile(milliseconds, 0.5);
}

void ReportHeadlineFigures() {
    const BenchContent content;
    double perObjectAtSmallest = 0.0;
    double perObjectAtLargest = 0.0;
    for (const int objects : kSizes) {
        const double ms = MedianLoadMilliseconds(content, objects, objects >= 100000 ? 3 : 9);
        std::printf("figure scene_load_%d %.2f ms\n", objects, ms);
        // Milliseconds to microseconds, shared among the objects: 50 ms for 1000 objects is 50 us
        // each.
        const double perObject = ms * 1000.0 / objects;
        std::printf("figure scene_load_per_object_%d %.2f us\n", objects, perObject);
        if (objects == kSizes[0]) perObjectAtSmallest = perObject;
        // Overwritten on every pass, so it ends up holding the last size's cost.
        perObjectAtLargest = perObject;
    }
    // 1 when loading is linear in the file's size.
    std::printf("figure scene_load_per_object_growth_100x %.2f ratio\n",
                perObjectAtLargest / perObjectAtSmallest);
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv, ReportHeadlineFigures);
}
