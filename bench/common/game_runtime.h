#pragma once
// The game's runtime for the benchmarks that play it: every component type registered and
// the content installed from BACKSTREETS_CONTENT_DIR (set by the benchmark's target). A
// benchmark that cannot start says why and exits.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/core/runtime.h"
#include "engine/services/frame_services.h"
#include "game/register.h"
#include "game/traffic/traffic_manager.h"

namespace bench {

inline std::unique_ptr<engine::Runtime> GameRuntime() {
    auto runtime = std::make_unique<engine::Runtime>();
    engine::CreateFrameServices(*runtime);
    game::RegisterGameComponents(runtime->Get<engine::ComponentRegistry>());
    auto& assets = runtime->Get<engine::Assets>();
    assets.SetContentRoot(BACKSTREETS_CONTENT_DIR);
    std::string error;
    if (!assets.Install(error)) {
        std::fprintf(stderr, "content: %s\n", error.c_str());
        std::exit(1);
    }
    return runtime;
}

inline void LoadCity(engine::Runtime& runtime) {
    if (!runtime.scenes.LoadNow("City")) {
        std::fprintf(stderr, "the City scene did not load\n");
        std::exit(1);
    }
}

// How many cars the City's traffic has placed so far: each is a new instance of a car template
// (about 150 allocations), made when a car left far behind is replaced out of view ahead.
inline int TrafficCarsPlaced(const engine::Runtime& runtime) {
    const auto* traffic = runtime.FindObjectOfType<game::TrafficManager>();
    return traffic ? traffic->spawned() : 0;
}

}  // namespace bench
