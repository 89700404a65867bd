#pragma once
// The frame's services, made in one place. Every program run (the game, its tests, the
// benchmarks, the fuzz harnesses) makes them right after its Runtime, before anything asks
// for one with Runtime::Get.

#include <memory>

#include "engine/core/runtime.h"

namespace engine {

// Makes every frame service of `runtime`, once, in the order they run within each phase of
// the frame (see the table in frame_services.cpp and docs/architecture.md).
void CreateFrameServices(Runtime& runtime);

// A fresh program run: a Runtime and its frame services.
std::unique_ptr<Runtime> NewRuntime(RuntimeOptions options = {});

}  // namespace engine
