#pragma once
// Engine modules (physics, navigation, animation, input, audio, ...) are services the
// Runtime owns. Each hooks into the frame at fixed points; within each point they run in the
// order they were made, which engine/services/frame_services.cpp sets in one table. See
// docs/architecture.md.

namespace engine {

class Runtime;

class Service {
public:
    virtual ~Service() = default;
    // Start of the frame, before any fixed step: input sampling.
    virtual void OnFrameStart() {}
    // Each fixed step, after every FixedUpdate: the physics step and its events.
    virtual void OnFixedStep() {}
    // After Update and the scheduled calls and routines: navigation agents move.
    virtual void OnAfterUpdate() {}
    // Animation: evaluate, OnAnimatorMove, OnAnimatorIK.
    virtual void OnAnimate() {}
    // After LateUpdate: listeners and cameras read final poses.
    virtual void OnAfterLateUpdate() {}
    // After destruction and any scene load of the frame.
    virtual void OnEndOfFrame() {}
    // The active scene changed; its objects exist and have been awakened.
    virtual void OnSceneLoaded() {}
};

}  // namespace engine
