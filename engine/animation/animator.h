#pragma once
// Animator: plays an animator controller (content/animators/<controller>.json) on the
// object's skeleton. Bones are descendants of the animator's object found by name.
//
// Each frame, after Update and the scheduled calls, the Animation service evaluates every
// enabled animator: transitions fire, state times advance, float curves write their
// parameters, root motion is computed and handed to a component of the object that declares
// OnAnimatorMove (or applied when applyRootMotion is on), the pose is written to the bones,
// layers with an IK pass call OnAnimatorIK(layer) and the IK goals are solved. LateUpdate
// then sees the posed skeleton. A disabled animator is not evaluated: the pose stays.
//
// Parameters and states are addressed by name or by id (StringToHash). A name the
// controller lacks logs one warning and reads as 0 / false.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/controller.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {

enum class AvatarIKGoal { LeftFoot, RightFoot, LeftHand, RightHand };

struct AnimatorStateInfo {
    int32_t fullPathHash = 0;   // hash of "Layer.State"
    int32_t shortNameHash = 0;  // hash of "State"
    int32_t nameHash = 0;       // same as fullPathHash
    // Time in the state as a fraction of its length; not wrapped: 2.5 is halfway through
    // the third loop.
    float normalizedTime = 0.0f;
    float length = 0.0f;  // [Units: s]
    float speed = 1.0f;
    bool loop = false;
    // True when `name` is the state's short name or its "Layer.State" path.
    bool IsName(std::string_view name) const;
};

class Animator : public Behaviour {
public:
    // Fields set in scene files.
    std::string controller;        // a file name under content/animators, without ".json"
    bool applyRootMotion = false;  // move the object (or its Rigidbody) by the clips' root motion
    float speed = 1.0f;            // playback rate of every layer [Limit: >= 0]

    static void Describe(TypeInfo<Animator>& t);
    void OnEnable();
    void OnDisable();

    static int32_t StringToHash(std::string_view name) { return AnimatorHash(name); }

    // The controller in use (null when none is set or it failed to load). Setting one from
    // code replaces the file named by `controller`.
    const AnimatorController* runtimeController() const;
    void SetController(std::shared_ptr<const AnimatorController> shared);

    // Parameters.
    float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name), name); }
    float GetFloat(int32_t id) const { return GetFloat(id, {}); }
    void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value, name); }
    void SetFloat(int32_t id, float value) { SetFloat(id, value, {}); }
    // Moves the parameter towards `value` with a critically damped spring over `deltaTime`;
    // `dampTime` [Units: s] is roughly the time to get there. Independent of frame rate.
    void SetFloat(std::string_view name, float value, float dampTime, float deltaTime) {
        SetFloatDamped(StringToHash(name), value, dampTime, deltaTime, name);
    }
    void SetFloat(int32_t id, float value, float dampTime, float deltaTime) {
        SetFloatDamped(id, value, dampTime, deltaTime, {});
    }
    int GetInteger(std::string_view name) const { return GetInteger(StringToHash(name), name); }
    int GetInteger(int32_t id) const { return GetInteger(id, {}); }
    void SetInteger(std::string_view name, int value) {
        SetInteger(StringToHash(name), value, name);
    }
    void SetInteger(int32_t id, int value) { SetInteger(id, value, {}); }
    bool GetBool(std::string_view name) const { return GetBool(StringToHash(name), name); }
    bool GetBool(int32_t id) const { return GetBool(id, {}); }
    void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value, name); }
    void SetBool(int32_t id, bool value) { SetBool(id, value, {}); }
    // A trigger stays set until a transition that tests it fires (which resets it).
    void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name), true, name); }
    void SetTrigger(int32_t id) { SetTrigger(id, true, {}); }
    void ResetTrigger(std::string_view name) { SetTrigger(StringToHash(name), false, name); }
    void ResetTrigger(int32_t id) { SetTrigger(id, false, {}); }
    bool IsTriggerSet(std::string_view name) const;
    bool HasParameter(std::string_view name) const;

    // Layers. Layer 0 is the base layer; higher layers override it where their clips key bones.
    int layerCount() const;
    int GetLayerIndex(std::string_view layerName) const;  // -1 when there is none
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);  // clamped to [0, 1]

    // States. `layer` -1 means the first layer that has the state. Takes effect at the next
    // evaluation; Play jumps, CrossFade fades over `durationSeconds`.
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = 0.0f);
    void Play(int32_t stateHash, int layer = -1, float normalizedTime = 0.0f);
    void CrossFade(std::string_view stateName, float durationSeconds, int layer = -1);
    AnimatorStateInfo GetCurrentStateInfo(int layer) const;
    AnimatorStateInfo GetNextStateInfo(int layer) const;  // the fade's target, if any
    bool IsInTransition(int layer) const;

    // Root motion of the last evaluation, in world space.
    const Vector3& deltaPosition() const { return deltaPosition_; }
    const Quaternion& deltaRotation() const { return deltaRotation_; }
    // The object's rotation and position with this evaluation's root motion applied.
    const Quaternion& rootRotation() const { return rootRotation_; }
    const Vector3& rootPosition() const { return rootPosition_; }
    // deltaPosition / deltaTime of the last evaluation (zero when no time passed).
    const Vector3& velocity() const { return velocity_; }
    // For OnAnimatorMove: moves the object as applyRootMotion would: the transform to
    // rootPosition and rootRotation, or, with a dynamic Rigidbody on the object, the body's
    // horizontal velocity to deltaPosition / deltaTime and the transform to rootRotation.
    void ApplyBuiltinRootMotion();

    // Inverse kinematics goals, solved on the pose after the OnAnimatorIK callbacks. The
    // hand goals move the shoulder-forearm-hand chains ("rShldr", "rForeArm", "rHand" and
    // the "l" ones); the foot goals the thigh-shin-foot chains.
    void SetIKPosition(AvatarIKGoal goal, const Vector3& position);
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);  // clamped to [0, 1]
    Vector3 GetIKPosition(AvatarIKGoal goal) const;
    float GetIKPositionWeight(AvatarIKGoal goal) const;

    // Finds the bones again (after the skeleton under the object changed).
    void Rebind();
    // Every parameter, layer weight and layer state back to the controller's defaults, as
    // when it was first bound (a character brought back to life); the bones stay bound.
    void ResetState();

    // Frame steps, called by the Animation service in this order; public for tools.
    void Evaluate(float deltaTime);  // state machine, curves, pose and root motion
    void HandleRootMotion();         // OnAnimatorMove or applyRootMotion
    void WritePose();                // the pose onto the bones
    void RunIKPasses();              // OnAnimatorIK(layer) for IK layers, then the solve

private:
    friend class Animation;
    // Asks the memory for what the next evaluations read: the bones' records, then the
    // bones' transforms (whose addresses those records hold).
    void PrefetchBones() const;
    void PrefetchBoneTransforms() const;

    struct ParameterValue {
        float floatValue = 0.0f;
        int intValue = 0;
        bool boolValue = false;
        float dampVelocity = 0.0f;
    };
    struct StatePlayback {
        int state = -1;
        float normalizedTime = 0.0f;
        float previousNormalizedTime = 0.0f;
        float length = 1.0f;  // of the last evaluation, seconds
    };
    struct LayerPlayback {
        StatePlayback current;
        StatePlayback next;
        bool fading = false;
        float fadeElapsed = 0.0f;
        float fadeDuration = 0.0f;
        float weight = 1.0f;
        int pendingState = -1;
        float pendingTime = 0.0f;
        float pendingFade = 0.0f;
    };
    struct WeightedClip {
        int clip;
        float weight;
        float normalizedTime;
        float deltaTime;  // this frame's advance of the clip's state, seconds
    };
    struct Bone {
        Ref<GameObject> object;
        Transform* transform = nullptr;  // the object's, while `object` resolves
        Quaternion restRotation;
        Vector3 restPosition;
        Quaternion rotation;
        Vector3 position;
        // Scratch for one layer's blend.
        Quaternion rotationSum;
        Vector3 positionSum;
        float rotationWeight;
        float positionWeight;
    };
    struct PropertyBinding {
        Ref<GameObject> object;
        Ref<Component> component;  // empty for the Transform
        const FieldInfo* field = nullptr;
        bool resolved = false;
        bool usable = false;
        float value = 0.0f;  // across layers, this evaluation
        bool touched = false;
        float sum = 0.0f;  // one layer's blend
        float weight = 0.0f;
    };
    // The components of the object that take OnAnimatorMove or OnAnimatorIK, by index, and
    // what the component list looked like when they were found: components are only
    // appended or removed, so its size and its last component's handle tell whether it
    // changed since.
    struct Callbacks {
        size_t componentCount = SIZE_MAX;
        Handle last;
        std::vector<uint32_t> onMove;
        std::vector<uint32_t> onIK;
    };
    struct IKGoalState {
        Vector3 position{0.0f};
        float weight = 0.0f;
    };

    float GetFloat(int32_t id, std::string_view name) const;
    void SetFloat(int32_t id, float value, std::string_view name);
    void SetFloatDamped(int32_t id, float value, float dampTime, float deltaTime,
                        std::string_view name);
    int GetInteger(int32_t id, std::string_view name) const;
    void SetInteger(int32_t id, int value, std::string_view name);
    bool GetBool(int32_t id, std::string_view name) const;
    void SetBool(int32_t id, bool value, std::string_view name);
    void SetTrigger(int32_t id, bool value, std::string_view name);
    // The parameter's index if it exists with that type; otherwise warns once and returns -1.
    int Lookup(int32_t id, std::string_view name, AnimatorParameterType type) const;

    void QueuePlay(int32_t stateHash, int layer, float normalizedTime, float fadeSeconds);
    void EnsureBound() const;
    void BindController();
    void BindBones();
    void EnterState(LayerPlayback& layer, int state, float normalizedTime);
    bool ConditionsHold(const AnimatorTransition& transition) const;
    bool ExitTimeReached(const AnimatorTransition& transition, const StatePlayback& source,
                         bool loops) const;
    void ConsumeTriggers(const AnimatorTransition& transition);
    void UpdateStateMachine(int layerIndex, float deltaTime);
    void CollectClips(int node, float weight, float normalizedTime, float deltaTime);
    float MotionLength(int node) const;
    void BlendLayer(int layerIndex);
    void ApplyPropertyCurves();
    void SolveIK();
    void SolveTwoBone(int upper, int middle, int end, const IKGoalState& goal);
    void ResolveProperty(int index);
    float ReadProperty(const PropertyBinding& binding, const AnimatedProperty& property) const;
    void WriteProperty(PropertyBinding& binding, const AnimatedProperty& property, float value);
    bool StateLoops(const AnimatorState& state) const;
    void WarnOnce(int32_t key, std::string_view text) const;
    bool CallbacksCurrent() const;
    void FindCallbacks();

    std::shared_ptr<const AnimatorController> controller_;
    std::string boundName_;
    bool controllerBound_ = false;
    bool bonesBound_ = false;
    std::vector<ParameterValue> parameters_;
    std::vector<LayerPlayback> layers_;
    std::vector<Bone> bones_;
    std::vector<PropertyBinding> properties_;
    std::vector<WeightedClip> scratch_;
    std::vector<float> curveSums_;  // per parameter, one layer's curve blend
    std::vector<float> curveWeights_;
    std::vector<float> curveValues_;  // per parameter, across layers
    std::vector<uint8_t> curveTouched_;
    Callbacks callbacks_;
    IKGoalState ikGoals_[4];
    int ikChains_[4][3] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
    mutable std::vector<int32_t>
        warned_;  // ids already warned about, so a warning is formatted once
    bool evaluated_ = false;
    float lastDeltaTime_ = 0.0f;  // animator time of the last evaluation (speed applied)
    float lastFrameTime_ = 0.0f;  // game time of the last evaluation
    Vector3 rootVelocityLocal_{0.0f};
    float rootTurnDegrees_ = 0.0f;
    Vector3 deltaPosition_{0.0f};
    Quaternion deltaRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Quaternion rootRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    Vector3 rootPosition_{0.0f};
    Vector3 velocity_{0.0f};
};

}  // namespace engine
