// The bot's decision each frame in the City, apart from the frame it decides for: walking a
// tour of the mission markers, and driving a lap of the streets. A path is planned only when
// the goal changes or the bot is stuck, so most frames cost a few look-ups and the frames
// that plan cost a path query; the figures give the median, the 99th percentile and the
// slowest frame, and how many plans a minute of play made.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/bot.h"
#include "bench/common/bench_support.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/input/scripted_input.h"
#include "engine/services/frame_services.h"
#include "game/register.h"
#include "game/state/game_manager.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct City {
    std::unique_ptr<engine::Runtime> runtime;
    engine::ScriptedInput* input = nullptr;
    std::unique_ptr<app::Bot> bot;
};

City LoadCity() {
    City city;
    city.runtime = std::make_unique<engine::Runtime>();
    engine::Runtime& runtime = *city.runtime;
    engine::CreateFrameServices(runtime);
    runtime.Get<engine::Audio>().OpenSilent();
    game::RegisterGameComponents(runtime.Get<engine::ComponentRegistry>());
    auto& assets = runtime.Get<engine::Assets>();
    assets.SetContentRoot(BACKSTREETS_CONTENT_DIR);
    std::string error;
    if (!assets.Install(error) || !runtime.scenes.LoadNow("City")) {
        std::fprintf(stderr, "the City did not load: %s\n", error.c_str());
        std::exit(1);
    }
    city.input = &runtime.Get<engine::Input>().UseScript();
    city.bot = std::make_unique<app::Bot>(runtime, *city.input);
    runtime.Step(kFrame);
    // The police would end a long walk; the bot's cost is the subject here.
    if (engine::GameObject* manager = runtime.Find("GameManager"))
        manager->GetComponent<game::GameManager>()->maxSpawn = 0.0f;
    return city;
}

app::BotGoal Object(const char* name) {
    return {name, {}};
}
app::BotGoal Point(float x, float z) {
    return {{}, {x, 0.0f, z}};
}

// Plays the bot's task to its end (or `frames` frames), timing only its decisions.
std::vector<double> Play(City& city, int frames, int& framesPlayed) {
    std::vector<double> ticks;
    for (framesPlayed = 0; framesPlayed < frames; ++framesPlayed) {
        const auto start = std::chrono::steady_clock::now();
        const app::Bot::Status status = city.bot->Tick(kFrame);
        ticks.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        if (status != app::Bot::Status::Running) break;
        city.runtime->Step(kFrame);
    }
    return ticks;
}

// On foot to Car1, in with a tap on GET IN.
void GetInCar1(City& city) {
    city.bot->WalkTo({Object("Car1")}, 1.0f);
    for (int i = 0; i < 1200 && !city.runtime->Find("EnterVehicleButton"); ++i) {
        city.bot->Tick(kFrame);
        city.runtime->Step(kFrame);
    }
    city.bot->TapButton("EnterVehicleButton");
    city.bot->Tick(kFrame);
    for (int i = 0; i < 3; ++i) city.runtime->Step(kFrame);
}

const std::vector<app::BotGoal> kLap = {Point(175, -35), Point(175, 35), Point(105, 35),
                                        Point(105, -35), Point(175, -35)};

void BM_BotWalkStep(benchmark::State& state) {
    City city = LoadCity();
    city.bot->WalkTo({Object("Mission2"), Point(70, -25), Object("Race4")}, 1.0f);
    for (auto _ : state) {
        if (city.bot->Tick(kFrame) != app::Bot::Status::Running)
            city.bot->WalkTo({Object("Race1"), Object("Mission2")}, 1.0f);
        state.PauseTiming();
        city.runtime->Step(kFrame);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BotWalkStep)->Unit(benchmark::kMicrosecond)->Iterations(3000);

void BM_BotDriveStep(benchmark::State& state) {
    City city = LoadCity();
    GetInCar1(city);
    app::BotDriveOptions options;
    options.stop = false;
    city.bot->DriveTo(kLap, options);
    for (auto _ : state) {
        if (city.bot->Tick(kFrame) != app::Bot::Status::Running) city.bot->DriveTo(kLap, options);
        state.PauseTiming();
        city.runtime->Step(kFrame);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BotDriveStep)->Unit(benchmark::kMicrosecond)->Iterations(3000);

void Report(const char* name, const std::vector<double>& ticks, int plans, int frames) {
    std::printf("figure bot_%s_step_median %.2f us\n", name, bench::Percentile(ticks, 0.5));
    std::printf("figure bot_%s_step_p99 %.2f us\n", name, bench::Percentile(ticks, 0.99));
    std::printf("figure bot_%s_step_max %.2f us\n", name,
                *std::max_element(ticks.begin(), ticks.end()));
    std::printf("figure bot_%s_plans_per_minute %.1f plans\n", name,
                static_cast<double>(plans) * 3600.0 / std::max(1, frames));
}

void ReportHeadlineFigures() {
    {
        City city = LoadCity();
        city.bot->WalkTo({Object("Mission2"), Point(70, -25), Object("Mission1"), Object("Race4")},
                         1.0f);
        int frames = 0;
        const int plansBefore = city.bot->plans();
        const std::vector<double> ticks = Play(city, 60 * 120, frames);
        Report("walk", ticks, city.bot->plans() - plansBefore, frames);
    }
    {
        City city = LoadCity();
        GetInCar1(city);
        app::BotDriveOptions options;
        options.stayWithin = 4.0f;
        city.bot->DriveTo(kLap, options);
        int frames = 0;
        const int plansBefore = city.bot->plans();
        const std::vector<double> ticks = Play(city, 60 * 90, frames);
        Report("drive", ticks, city.bot->plans() - plansBefore, frames);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv, ReportHeadlineFigures);
}
