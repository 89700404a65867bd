#pragma once
// Game time. The runtime advances it once per frame; game code reads it and sets timeScale.

#include <cstdint>

namespace engine {

struct Time {
    // Settable by game code.
    float timeScale = 1.0f;  // [Limit: >= 0] 0 stops fixed steps, scheduled calls and routines
    float fixedDeltaTime = 0.02f;          // [Units: s] [Limit: > 0]
    float maximumDeltaTime = 1.0f / 3.0f;  // [Units: s] cap on one frame's scaled advance

    // Read-only for game code (the runtime writes them).
    float deltaTime = 0.0f;          // scaled frame time; the fixed step inside FixedUpdate
    float unscaledDeltaTime = 0.0f;  // the frame's real duration
    double time = 0.0;               // scaled seconds since the run began
    double unscaledTime = 0.0;
    double fixedTime = 0.0;  // scaled time of the last fixed step
    int64_t frameCount = 0;  // frames begun so far
    bool inFixedStep = false;
};

}  // namespace engine
