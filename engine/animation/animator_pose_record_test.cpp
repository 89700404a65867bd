// The animation pass is tuned for crowds (remembered keys, skipped writes, cached callbacks);
// none of that may change a result. These tests play the game's controllers through blends,
// fades, layer weights, curves, root motion, IK, Play and CrossFade, and compare every
// frame's outcome, bit for bit, with a record taken from the plain evaluation. (The police
// record's IK frames were taken again when world poses came to be composed parent first: IK
// reads the bones' world positions, whose low bits that moved.)

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/animation/animation.h"
#include "engine/animation/animator.h"
#include "engine/animation/skeleton_fixture.h"
#include "engine/testing/runtime_fixture.h"

namespace engine {
namespace {

using testing::kTestFrame;

// FNV-1a over the bits of what a frame of animation leaves behind.
struct Digest {
    uint64_t value = 1469598103934665603ull;
    // The hash depends on byte order and call order, so adding the same values in another sequence
    // gives another digest. It sees bits, not numbers: 0.0 and -0.0 compare equal as floats but
    // hash differently.
    void Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 1099511628211ull;
    }
    void Add(float f) { Add(&f, sizeof f); }
    // The object is hashed whole, so records hold only while the type keeps its member order and
    // has no padding.
    void Add(const Vector3& v) { Add(&v, sizeof v); }
    void Add(const Quaternion& q) { Add(&q, sizeof q); }
    // Depth first, parent before children, in sibling order. Reordering children therefore changes
    // the digest even when each pose stays the same.
    void AddPoses(const Transform& t) {
        Add(t.localPosition());
        Add(t.localRotation());
        Add(t.localScale());
        for (const Transform* child : t.children()) AddPoses(*child);
    }
    void AddAnimator(const Animator& animator) {
        Add(animator.deltaPosition());
        Add(animator.deltaRotation());
        Add(animator.rootPosition());
        Add(animator.rootRotation());
        Add(animator.velocity());
        for (int layer = 0; layer < animator.layerCount(); ++layer) {
            const AnimatorStateInfo current = animator.GetCurrentStateInfo(layer);
            const AnimatorStateInfo next = animator.GetNextStateInfo(layer);
            // Passed by address to reach the byte overload. By value, the integer would convert to
            // float, which has 24 bits of precision, and ids differing in their low bits could
            // hash alike.
            Add(&current.fullPathHash, sizeof current.fullPathHash);
            Add(current.normalizedTime);
            Add(current.length);
            Add(&next.fullPathHash, sizeof next.fullPathHash);
            Add(next.normalizedTime);
        }
    }
};

// Plays a script of parameter changes on one animator, one call per frame, and aims the
// right hand by IK on the IK layers.
struct Script : Behaviour {
    // Must be set before the first Update, because calling an empty std::function throws.
    // PoseRecord::Play fills it before stepping the runtime.
    std::function<void(Animator&, int)> play;
    int frame = 0;
    float ikWeight = 0.0f;
    void Update() { play(*GetComponent<Animator>(), frame++); }
    // The layer argument is ignored, so each call sets the same two goals, whichever layer asks.
    void OnAnimatorIK(int) {
        Animator& animator = *GetComponent<Animator>();
        // The offset is added along world axes, not the character's own. The target follows the
        // character's position but does not turn with its heading.
        animator.SetIKPosition(AvatarIKGoal::RightHand,
                               transform().position() + Vector3(0.8f, 1.4f, 2.5f));
        // The larger weight wins: with a scripted 0.6 and AimWeight at 0.9 the hand gets 0.9, and
        // with the script at 0 the parameter alone can still pull the hand.
        animator.SetIKPositionWeight(AvatarIKGoal::RightHand,
                                     std::max(ikWeight, animator.GetFloat("AimWeight")));
        animator.SetIKPosition(AvatarIKGoal::LeftFoot,
                               transform().position() + Vector3(-0.1f, 0.15f, 0.2f));
        animator.SetIKPositionWeight(AvatarIKGoal::LeftFoot, ikWeight);
    }
};

// Formats digests as the initializer lines of a `recorded` vector, ready to paste when a result is
// meant to change.
std::string Listed(const std::vector<uint64_t>& digests) {
    std::string text = "this run:\n";
    // Each line takes 23 characters (0x, 16 digits, ull, comma, newline) plus the terminator, so
    // 32 bytes suffice.
    char line[32];
    for (uint64_t d : digests) {
        std::snprintf(line, sizeof line, "0x%016llxull,\n", static_cast<unsigned long long>(d));
        text += line;
    }
    return text;
}

struct PoseRecord : testing::RuntimeFixture {
    // Digests of frames 0, 40, 80, ... and of the last frame.
    std::vector<uint64_t> Play(const std::string& controller, bool rootMotion,
                               std::function<void(Animator&, int)> script, int frames) {
        GameObject& character = animation_testing::BuildHumanoid(runtime);
        // The start position and heading enter the digest through the root's local pose, so
        // changing them invalidates both records.
        character.transform().SetPositionAndRotation({3.0f, 0.0f, -2.0f},
                                                     AngleAxis(30.0f, vec3::up));
        Animator& animator = character.AddComponent<Animator>();
        animator.controller = controller;
        animator.applyRootMotion = rootMotion;
        EXPECT_NE(animator.runtimeController(), nullptr);
        Script& driver = character.AddComponent<Script>();
        driver.play = std::move(script);
        std::vector<uint64_t> digests;
        for (int i = 0; i < frames; ++i) {
            runtime.Step(kTestFrame);
            // A fresh digest per frame: each value describes one frame's outcome and does not
            // accumulate earlier ones.
            Digest digest;
            digest.AddPoses(character.transform());
            digest.AddAnimator(animator);
            // Float parameters are hashed in the controller's order, so reordering them in its
            // data also changes the digests.
            for (const AnimatorParameter& p : animator.runtimeController()->parameters) {
                if (p.type == AnimatorParameterType::Float) digest.Add(animator.GetFloat(p.hash));
            }
            // 560 frames give 0, 40, ... 520 and then 559, fifteen digests. A last frame that is
            // itself a multiple of 40 is stored once.
            if (i % 40 == 0 || i == frames - 1) digests.push_back(digest.value);
        }
        EXPECT_FALSE(Logged("Animator")) << "the script names what the controller has";
        return digests;
    }
};

TEST_F(PoseRecord, PoliceThroughLocomotionShootingShoutingFadesAndDeath) {
    const std::vector<uint64_t> digests = Play(
        "police", true,
        [](Animator& a, int f) {
            // Time is computed from the frame number, not summed, so rounding errors do not build
            // up over the run.
            const float t = static_cast<float>(f) * kTestFrame;
            a.SetFloat("Speed", f < 300 ? 3.0f + 3.0f * std::sin(t * 0.9f) : 0.0f, 0.2f,
                       kTestFrame);
            a.SetFloat("AngularSpeed", 2.5f * std::sin(t * 1.7f), 0.3f, kTestFrame);
            a.SetBool("PlayerInSight", (f >= 60 && f < 200) || (f >= 330 && f < 420));
            // Shouting overlaps PlayerInSight during frames 150 to 199, then continues alone until
            // 259.
            a.SetBool("Shouting", f >= 150 && f < 260);
            if (f == 100) a.SetLayerWeight(2, 0.45f);
            if (f == 180) a.SetLayerWeight(1, 0.7f);
            if (f == 240) a.SetLayerWeight(2, 0.0f);
            if (f == 250) a.SetLayerWeight(1, 1.0f);
            if (f == 280) a.CrossFade("Locomotion", 0.3f, 0);
            // Layer 2 has had weight 0 since frame 240 and regains 1 at frame 300, so this fade
            // starts on a weightless layer. AddAnimator hashes layer states whatever their weight.
            if (f == 285) a.CrossFade("Shout", 0.2f, 2);
            if (f == 300) a.SetLayerWeight(2, 1.0f);
            if (f == 360) a.Play("Raise", 1, 0.25f);
            a.GetComponent<Script>()->ikWeight = f >= 100 && f < 250 ? 0.6f : 0.0f;
            // Death starts on a sampled frame; the samples at 480, 520 and 559 follow it.
            if (f == 440) {
                a.SetInteger("DeathType", 2);
                a.SetBool("Dead", true);
            }
        },
        560);
    // Entry k is frame 40k, so entry 3 is frame 120; the last entry is frame 559.
    const std::vector<uint64_t> recorded = {
        0x798de834551547ddull, 0x74007f7e0dce4300ull, 0x99e283cdce29a104ull, 0xad34b4ffdc6f6013ull,
        0x39956e91b0ae4dd8ull, 0x80be3593fb074a33ull, 0x45c758066125b3e2ull, 0x963afa725d8a164full,
        0x6506365b8b0198efull, 0x55f1889ccf220f79ull, 0x448224d7350e1645ull, 0x97c39da06dc38719ull,
        0x75ec421a9b66746full, 0x22b17ee55be3caf0ull, 0x7cd0a1fddff8cde7ull,
    };
    EXPECT_EQ(digests, recorded) << Listed(digests);
}

TEST_F(PoseRecord, PlayerThroughWalkStrafeCrouchThrowAimAndIK) {
    // Root motion is not applied here, yet AddAnimator still hashes the animator's deltas and
    // velocity.
    const std::vector<uint64_t> digests = Play(
        "player", false,
        [](Animator& a, int f) {
            const float t = static_cast<float>(f) * kTestFrame;
            a.SetFloat("Forward", f < 200 ? 0.5f + 0.5f * std::sin(t * 1.3f) : 0.2f, 0.1f,
                       kTestFrame);
            a.SetFloat("Turn", std::sin(t * 2.1f), 0.1f, kTestFrame);
            a.SetFloat("Strafe", f >= 120 && f < 220 ? std::cos(t) : 0.0f, 0.1f, kTestFrame);
            a.SetFloat("Speed", 1.0f + std::sin(t * 0.5f));
            a.SetBool("Aim", f >= 90 && f < 300);
            a.SetBool("Crouch", f >= 230 && f < 290);
            // Fired once, after Crouch ends at 290 and Aim at 300, while the scripted IK weight
            // still runs until 339.
            if (f == 310) a.SetTrigger("GrenadeTossStanding");
            if (f == 150) a.SetLayerWeight(1, 0.6f);
            if (f == 250) a.SetLayerWeight(1, 1.0f);
            if (f == 380) a.CrossFade("Strafing", 0.25f);
            if (f == 420) a.Play("Locomotion", 0, 0.5f);
            if (f == 470) a.SetBool("Dead", true);
            auto* script = a.GetComponent<Script>();
            // Swings between 0 and 1 while active, so the IK blend passes through partial weights
            // as well as its extremes.
            script->ikWeight = f >= 100 && f < 340 ? 0.5f + 0.5f * std::sin(t * 3.0f) : 0.0f;
        },
        520);
    // Fourteen entries: frames 0 to 480 in steps of 40, then 519.
    const std::vector<uint64_t> recorded = {
        0xe4d7863e84bcfb67ull, 0x9f5ea1e394752c5dull, 0xb27b5a3366f787aaull, 0xd74c6d19c3fd3cfaull,
        0x49409a480f8d1eb2ull, 0x90ceffec31a238b9ull, 0x11f479210e5eeda8ull, 0xf3c77c0c02fd18ddull,
        0x2a5c999414228b9aull, 0x384d9cd85c0d0172ull, 0x6cc743675d6c245eull, 0x2704a0c1693a81bbull,
        0xcb4b88fa9b557265ull, 0x2315b2fc5cf4e988ull,
    };
    EXPECT_EQ(digests, recorded) << Listed(digests);
}

}  // namespace
}  // namespace engine
