#pragma once
// The test fixture: a fresh headless Runtime per test with the frame's services, objects built
// in code, frames stepped at a fixed time step, and the log captured (not printed) for checks.

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/services/frame_services.h"

namespace engine::testing {

inline constexpr float kTestFrame = 1.0f / 60.0f;

class RuntimeFixture : public ::testing::Test {
protected:
    // The runtime ends in TearDown, while members of derived fixtures that its components
    // point at still exist.
    std::unique_ptr<Runtime> ownedRuntime = NewRuntime();
    Runtime& runtime = *ownedRuntime;

    void TearDown() override { ownedRuntime.reset(); }

    void StepFrames(int frames, float dt = kTestFrame) {
        for (int i = 0; i < frames; ++i) runtime.Step(dt);
    }
    // Steps whole frames until `seconds` of frame time have passed.
    void StepSeconds(float seconds, float dt = kTestFrame) {
        const int frames = static_cast<int>(seconds / dt + 0.5f);
        StepFrames(frames, dt);
    }
    GameObject& Object(std::string name = "GameObject") {
        return runtime.CreateObject(std::move(name));
    }
    bool Logged(std::string_view fragment) const { return runtime.log.Contains(fragment); }
    size_t LogCount(std::string_view fragment) const { return runtime.log.Count(fragment); }
};

}  // namespace engine::testing
