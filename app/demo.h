#pragma once
// The core demo: a scene of spinning objects that keep spawning and despawning, built in
// code. It stands in for the game until the game's scenes arrive.

#include <cstdint>
#include <string>

namespace engine {
class Runtime;
}

namespace app {

struct DemoSummary {
    int64_t frames = 0;
    int spawned = 0;
    int despawned = 0;
    int live = 0;              // spinning objects alive at the end
    double gameSeconds = 0.0;  // game time simulated
    double wallSeconds = 0.0;  // real time the loop took
};

// Builds the demo scene into the runtime: a floor, a camera tagged "MainCamera", a light
// ring of spinners and a spawner.
void BuildDemoScene(engine::Runtime& runtime);
// Counts from the runtime's demo statics and objects.
DemoSummary SummariseDemo(engine::Runtime& runtime, double wallSeconds);
std::string FormatDemoSummary(const DemoSummary& summary);

}  // namespace app
