// Cost of animating 500 policemen on the humanoid skeleton: state machine, three layers,
// blends, curves, root motion, IK and posing 17 bones each. Counts heap allocations per
// frame in steady state, which should be zero.

#include <chrono>
#include <cstdio>

#include <benchmark/benchmark.h>

#include "bench/common/bench_support.h"

#include "engine/animation/animation.h"
#include "engine/animation/animator.h"
#include "engine/animation/skeleton_fixture.h"
#include "engine/core/engine.h"
#include "engine/services/frame_services.h"

namespace {

using namespace engine;

constexpr int kCharacters = 500;
constexpr float kFrame = 1.0f / 60.0f;

// Drives the locomotion parameters the way the police logic does, and aims by IK.
struct Patrol : Behaviour {
    float phase = 0.0f;
    void Update() {
        Animator& animator = *GetComponent<Animator>();
        phase += time().deltaTime;
        const float speed = 2.5f + 2.5f * std::sin(phase * 0.5f);
        animator.SetFloat("Speed", speed, 0.1f, time().deltaTime);
        animator.SetFloat("AngularSpeed", std::sin(phase), 0.7f, time().deltaTime);
        animator.SetBool("PlayerInSight", std::fmod(phase, 6.0f) > 4.0f);
    }
    void OnAnimatorIK(int) {
        Animator& animator = *GetComponent<Animator>();
        animator.SetIKPosition(AvatarIKGoal::RightHand,
                               transform().position() + Vector3(0.0f, 1.5f, 5.0f));
        animator.SetIKPositionWeight(AvatarIKGoal::RightHand, animator.GetFloat("AimWeight"));
    }
};

void BuildWorld(Runtime& runtime) {
    for (int i = 0; i < kCharacters; ++i) {
        GameObject& character = animation_testing::BuildHumanoid(runtime, "Police");
        character.transform().SetPosition(
            {static_cast<float>(i % 25) * 3.0f, 0.0f, static_cast<float>(i / 25) * 3.0f});
        Animator& animator = character.AddComponent<Animator>();
        animator.controller = "police";
        animator.applyRootMotion = true;
        character.AddComponent<Patrol>().phase = static_cast<float>(i) * 0.37f;
    }
    for (int i = 0; i < 600; ++i) runtime.Step(kFrame);  // every state and fade has been visited
}

void BM_Animate500Characters(benchmark::State& state) {
    Runtime runtime;
    engine::CreateFrameServices(runtime);
    BuildWorld(runtime);
    for (auto _ : state) runtime.Step(kFrame);
    state.counters["ns_per_character"] = benchmark::Counter(
        static_cast<double>(kCharacters) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Animate500Characters)->Unit(benchmark::kMicrosecond);

void ReportHeadlineFigures() {
    Runtime runtime;
    engine::CreateFrameServices(runtime);
    BuildWorld(runtime);
    Animation& animation = runtime.Get<Animation>();
    constexpr int kFrames = 600;
    // The animation pass alone, then whole frames for the allocation count.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) animation.OnAnimate();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const long long before = bench::AllocationCount();
    for (int i = 0; i < kFrames; ++i) runtime.Step(kFrame);
    const long long allocations = bench::AllocationCount() - before;
    const double nsPerCharacter =
        std::chrono::duration<double, std::nano>(elapsed).count() / kFrames / kCharacters;
    std::printf("figure animation_cost_per_character %.0f ns\n", nsPerCharacter);
    std::printf("figure animation_allocations_per_frame %.3f count\n",
                static_cast<double>(allocations) / kFrames);
}

}  // namespace

int main(int argc, char** argv) {
    return bench::RunBenchmarks(argc, argv, ReportHeadlineFigures);
}
