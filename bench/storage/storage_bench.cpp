// Cost of one settings write on disk: each write is a committed SQLite transaction in WAL
// mode. The store lives beside this program (on disk, not in a RAM-backed temp folder).

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/bench_support.h"

#include "engine/core/runtime.h"
#include "engine/services/frame_services.h"
#include "engine/storage/settings.h"

namespace {

namespace fs = std::filesystem;

// A scratch data directory next to the executable, removed when done.
struct ScratchDirectory {
    fs::path path;
    ScratchDirectory() {
        std::string pattern =
            (fs::read_symlink("/proc/self/exe").parent_path() / "settings-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The keys of one play session: a few names, written over and over.
const char* const kKeys[] = {"Money",        "Race1Best",    "Race2Best",
                             "Mission1Best", "Mission2Best", "GraphicLevel"};

void BM_SettingsWrite(benchmark::State& state) {
    ScratchDirectory directory;
    engine::Runtime runtime;
    engine::CreateFrameServices(runtime);
    auto& settings = runtime.Get<engine::Settings>();
    if (!settings.Open(directory.path))
        state.SkipWithError("the settings file could not be opened");
    int32_t value = 0;
    for (auto _ : state) {
        settings.SetInt(kKeys[value % 6], value);
        ++value;
    }
}
BENCHMARK(BM_SettingsWrite)->Unit(benchmark::kMicrosecond);

void ReportHeadlineFigures() {
    ScratchDirectory directory;
    engine::Runtime runtime;
    engine::CreateFrameServices(runtime);
    auto& settings = runtime.Get<engine::Settings>();
    if (!settings.Open(directory.path)) {
        std::fprintf(stderr, "the settings file could not be opened in %s\n",
                     directory.path.c_str());
        std::exit(1);
    }
    constexpr int kWarmUp = 200;
    constexpr int kWrites = 5000;  // enough to pass SQLite's automatic WAL checkpoints
    for (int i = 0; i < kWarmUp; ++i) settings.SetFloat(kKeys[i % 6], static_cast<float>(i));
    std::vector<double> microseconds;
    microseconds.reserve(kWrites);
    for (int i = 0; i < kWrites; ++i) {
        const auto start = std::chrono::steady_clock::now();
        settings.SetFloat(kKeys[i % 6], static_cast<float>(i));
        microseconds.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(microseconds.begin(), microseconds.end());
    std::printf("figure settings_write_median %.1f us\n", microseconds[kWrites / 2]);
    std::printf("figure settings_write_p99 %.1f us\n", microseconds[kWrites * 99 / 100]);
    if (runtime.log.Contains("Settings"))
        std::fprintf(stderr, "warning: the store reported a problem\n");
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv, ReportHeadlineFigures);
}
