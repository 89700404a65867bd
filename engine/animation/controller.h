#pragma once
// Animator controllers: the data an Animator plays. A controller is read once from
// content/animators/<name>.json and shared, unchanged, by every animator that uses it.
// See docs/content-rules.md ("Animator controller files") for the file format.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine {

// CRC-32 of the name, as a signed 32-bit id: the ids of parameters and states.
int32_t AnimatorHash(std::string_view name);

enum class AnimatorParameterType { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    int32_t hash = 0;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0.0f;
    int defaultInt = 0;
    bool defaultBool = false;
    bool drivenByCurve = false;  // a clip's float curve writes it every evaluation
};

struct FloatKey {
    float time;
    float value;
};
struct VectorKey {
    float time;
    Vector3 value;
};
struct RotationKey {
    float time;
    Quaternion value;
};

// Keyframed curves, linear between keys (rotations normalized-linear), held before the first key
// and after the last.
struct FloatCurve {
    std::vector<FloatKey> keys;
    bool empty() const { return keys.empty(); }
    float Sample(float time) const;
};
struct VectorCurve {
    std::vector<VectorKey> keys;
    bool empty() const { return keys.empty(); }
    Vector3 Sample(float time) const;
};
struct RotationCurve {
    std::vector<RotationKey> keys;
    bool empty() const { return keys.empty(); }
    Quaternion Sample(float time) const;
};

namespace curve_detail {

// The keys either side of `time` mixed by `mix`; held before the first key and after the
// last. Inline: the animator samples a few thousand curves a frame.
template <class Key, class Mix>
inline auto SampleKeys(const std::vector<Key>& keys, float time, Mix mix)
    -> decltype(keys[0].value) {
    // Index of the first key later than `time`.
    const size_t after =
        static_cast<size_t>(std::upper_bound(keys.begin(), keys.end(), time,
                                             [](float t, const Key& key) { return t < key.time; }) -
                            keys.begin());
    if (after == 0) return keys.front().value;
    if (after == keys.size()) return keys.back().value;
    const Key& a = keys[after - 1];
    const Key& b = keys[after];
    const float span = b.time - a.time;
    const float t = span > 0.0f ? (time - a.time) / span : 1.0f;
    return mix(a.value, b.value, t);
}

}  // namespace curve_detail

inline float FloatCurve::Sample(float time) const {
    if (keys.empty()) return 0.0f;
    return curve_detail::SampleKeys(keys, time,
                                    [](float a, float b, float t) { return a + (b - a) * t; });
}

inline Vector3 VectorCurve::Sample(float time) const {
    if (keys.empty()) return Vector3(0.0f);
    return curve_detail::SampleKeys(
        keys, time, [](const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; });
}

inline Quaternion RotationCurve::Sample(float time) const {
    if (keys.empty()) return IdentityRotation();
    // Normalized linear mixing: keys are close together and on one hemisphere, so this is
    // indistinguishable from a spherical one and far cheaper.
    return curve_detail::SampleKeys(keys, time,
                                    [](const Quaternion& a, const Quaternion& b, float t) {
                                        return glm::normalize(a * (1.0f - t) + b * t);
                                    });
}

struct BoneTrack {
    int bone = -1;           // index into AnimatorController::boneNames
    RotationCurve rotation;  // local rotation (authored as Euler angles, degrees)
    VectorCurve position;    // local position, metres
};

// A float curve that writes the same-named float parameter ("Shot", "AimWeight").
struct ParameterCurve {
    int parameter = -1;
    FloatCurve curve;
};

// Something of the animated object that a property curve writes: a described float field,
// one axis of a described Vector3 field, or the Transform's localPosition, localEulerAngles
// or localScale, on the object itself or on a descendant found by path.
struct AnimatedProperty {
    std::string path;       // "" for the animator's own object, else "Child/Grandchild"
    std::string component;  // a described type name, or "Transform"
    std::string field;
    int axis = -1;  // 0..2 for x, y, z of a Vector3 field; -1 for a float field
};

struct PropertyCurve {
    int property = -1;  // index into AnimatorController::properties
    FloatCurve curve;
};

struct AnimationClip {
    std::string name;
    float length = 1.0f;  // [Units: s] [Limit: > 0]
    bool loop = false;
    std::vector<BoneTrack> bones;
    std::vector<ParameterCurve> parameterCurves;
    std::vector<PropertyCurve> propertyCurves;
    // Root motion in the character's own frame: velocity [Units: m/s] and turn rate about
    // the character's up axis [Units: degrees/s], positive to the right.
    VectorCurve rootVelocity;
    FloatCurve rootTurnRate;
};

// A state's motion: one clip, or a 1D blend of child motions on a float or int parameter.
struct MotionNode {
    int clip = -1;            // a clip, or -1 for a blend
    int blendParameter = -1;  // for a blend
    struct Child {
        float threshold;
        int node;
    };
    std::vector<Child> children;  // ascending thresholds
};

enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    int parameter = -1;
    ConditionMode mode = ConditionMode::If;
    float threshold = 0.0f;
};

struct AnimatorTransition {
    int from = -1;  // a state of the layer, or -1 for any state
    int to = -1;
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 0.0f;             // normalized time of the source state
    float duration = 0.25f;            // [Units: s] cross-fade time
    bool canTransitionToSelf = false;  // any-state only: may restart its own destination
};

struct AnimatorState {
    std::string name;
    int32_t shortNameHash = 0;  // hash of "Name"
    int32_t fullPathHash = 0;   // hash of "Layer.Name"
    int motion = -1;            // index into AnimatorController::motions; -1 for an empty state
    float speed = 1.0f;
    std::vector<int> transitions;  // indices into the layer's transitions, in priority order
};

struct AnimatorLayer {
    std::string name;
    float weight = 1.0f;
    bool ikPass = false;
    int defaultState = 0;
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> transitions;
    std::vector<int> anyStateTransitions;
};

class AnimatorController {
public:
    std::string name;
    std::string sourcePath;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimationClip> clips;
    std::vector<MotionNode> motions;
    std::vector<AnimatorLayer> layers;
    std::vector<std::string> boneNames;  // every bone a clip keys
    std::vector<AnimatedProperty> properties;
    size_t maxClipsPerState = 1;  // leaves of the largest motion, for scratch sizing

    int FindParameter(int32_t hash) const;
    int FindLayer(std::string_view layerName) const;
    // A state by short name or "Layer.Name" hash in `layer`, or -1.
    int FindState(int layer, int32_t hash) const;

    struct ParseResult {
        std::shared_ptr<const AnimatorController> controller;  // null on error
        std::string error;                                     // "<source>: <JSON path>: <reason>"
    };
    // Reads a controller from JSON text (comments allowed). `source` names the file in errors.
    static ParseResult Parse(std::string_view text, std::string_view source, std::string_view name);
};

}  // namespace engine
