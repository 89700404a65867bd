#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/animation/animation.h"
#include "engine/core/runtime.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {

constexpr const char* kIKChains[4][3] = {
    {"lThigh", "lShin", "lFoot"},
    {"rThigh", "rShin", "rFoot"},
    {"lShldr", "lForeArm", "lHand"},
    {"rShldr", "rForeArm", "rHand"},
};

const char* TypeName(AnimatorParameterType type) {
    switch (type) {
        case AnimatorParameterType::Float:
            return "float";
        case AnimatorParameterType::Int:
            return "int";
        case AnimatorParameterType::Bool:
            return "bool";
        case AnimatorParameterType::Trigger:
            return "trigger";
    }
    return "?";
}

bool IsFlag(AnimatorParameterType type) {
    return type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
}

// Depth first, the object itself excluded, inactive descendants included.
Transform* FindDescendant(const Transform& parent, std::string_view name) {
    for (Transform* child : parent.children()) {
        if (child->gameObject().name == name) return child;
    }
    for (Transform* child : parent.children()) {
        if (Transform* found = FindDescendant(*child, name)) return found;
    }
    return nullptr;
}

float ClipTime(const AnimationClip& clip, float normalizedTime) {
    if (clip.loop) return (normalizedTime - std::floor(normalizedTime)) * clip.length;
    return Clamp01(normalizedTime) * clip.length;
}

Quaternion SameHemisphere(const Quaternion& q, const Quaternion& reference) {
    return glm::dot(q, reference) < 0.0f ? -q : q;
}

}  // namespace

bool AnimatorStateInfo::IsName(std::string_view name) const {
    const int32_t hash = AnimatorHash(name);
    return hash == fullPathHash || hash == shortNameHash;
}

void Animator::Describe(TypeInfo<Animator>& t) {
    t.Name("Animator");
    t.Field("controller", &Animator::controller);
    t.Field("applyRootMotion", &Animator::applyRootMotion);
    t.Field("speed", &Animator::speed, {-100, 100});
    t.Operation("Rebind", &Animator::Rebind);
    t.Check([](const Animator& animator) -> std::string {
        if (animator.speed < 0.0f) return "speed: must not be negative";
        if (animator.controller.empty()) return {};
        // A detached copy has no runtime to read controllers with: the file is then checked
        // when the animator binds it, which logs the reason.
        if (!animator.attached()) return {};
        return animator.gameObject().runtime().Get<Animation>().CheckController(
            animator.controller);
    });
}

void Animator::OnEnable() {
    runtime().Get<Animation>().Register(*this);
}

void Animator::OnDisable() {
    if (Animation* service = runtime().TryGet<Animation>()) service->Unregister(*this);
}

// ---------------------------------------------------------------------------------------------
// Binding.

const AnimatorController* Animator::runtimeController() const {
    EnsureBound();
    return controller_.get();
}

void Animator::SetController(std::shared_ptr<const AnimatorController> shared) {
    controller = shared ? shared->name : std::string();
    controller_ = std::move(shared);
    boundName_ = controller;
    controllerBound_ = true;
    BindController();
}

void Animator::EnsureBound() const {
    // Binding is a cache of the controller named by the field, so it may happen on a read.
    if (controllerBound_ && boundName_ == controller) return;
    auto& self = const_cast<Animator&>(*this);
    self.boundName_ = controller;
    self.controllerBound_ = true;
    self.controller_ =
        controller.empty() ? nullptr : runtime().Get<Animation>().LoadController(controller);
    self.BindController();
}

void Animator::BindController() {
    bonesBound_ = false;
    evaluated_ = false;
    warned_.clear();
    parameters_.clear();
    layers_.clear();
    properties_.clear();
    if (!controller_) return;
    const AnimatorController& c = *controller_;
    parameters_.resize(c.parameters.size());
    for (size_t i = 0; i < c.parameters.size(); ++i) {
        parameters_[i].floatValue = c.parameters[i].defaultFloat;
        parameters_[i].intValue = c.parameters[i].defaultInt;
        parameters_[i].boolValue = c.parameters[i].defaultBool;
    }
    layers_.resize(c.layers.size());
    for (size_t i = 0; i < c.layers.size(); ++i) {
        layers_[i].weight = c.layers[i].weight;
        EnterState(layers_[i], c.layers[i].defaultState, 0.0f);
    }
    properties_.resize(c.properties.size());
    scratch_.reserve(c.maxClipsPerState * 2);
    curveSums_.assign(c.parameters.size(), 0.0f);
    curveWeights_.assign(c.parameters.size(), 0.0f);
    curveValues_.assign(c.parameters.size(), 0.0f);
    curveTouched_.assign(c.parameters.size(), 0);
}

void Animator::Rebind() {
    bonesBound_ = false;
}

void Animator::ResetState() {
    EnsureBound();
    if (!controller_) return;
    const AnimatorController& c = *controller_;
    for (size_t i = 0; i < c.parameters.size(); ++i) {
        ParameterValue& value = parameters_[i];
        value = ParameterValue{};
        value.floatValue = c.parameters[i].defaultFloat;
        value.intValue = c.parameters[i].defaultInt;
        value.boolValue = c.parameters[i].defaultBool;
    }
    for (size_t i = 0; i < c.layers.size(); ++i) {
        LayerPlayback& layer = layers_[i];
        layer = LayerPlayback{};
        layer.weight = c.layers[i].weight;
        EnterState(layer, c.layers[i].defaultState, 0.0f);
    }
}

void Animator::BindBones() {
    bonesBound_ = true;
    bones_.clear();
    if (!controller_) return;
    auto addBone = [&](const std::string& name, bool keyed) -> int {
        Transform* found = FindDescendant(transform(), name);
        if (!found && !keyed) return -1;
        if (!found) {
            WarnOnce(AnimatorHash(name) ^ 0x5bd1e995,
                     fmt::format("Animator \"{}\" on \"{}\": no bone \"{}\" under the object; its "
                                 "keys are skipped",
                                 controller, gameObject().name, name));
        }
        Bone bone{};
        if (found) {
            bone.object = Ref<GameObject>(found->gameObject());
            bone.transform = found;
            bone.restRotation = found->localRotation();
            bone.restPosition = found->localPosition();
        } else {
            bone.restRotation = IdentityRotation();
            bone.restPosition = Vector3(0.0f);
        }
        bones_.push_back(bone);
        return static_cast<int>(bones_.size() - 1);
    };
    for (const std::string& name : controller_->boneNames) addBone(name, true);
    // The IK chains may include bones no clip keys; they are posed at rest before the solve.
    for (int goal = 0; goal < 4; ++goal) {
        for (int joint = 0; joint < 3; ++joint) {
            const std::string name = kIKChains[goal][joint];
            auto it = std::find(controller_->boneNames.begin(), controller_->boneNames.end(), name);
            int index = it != controller_->boneNames.end()
                            ? static_cast<int>(it - controller_->boneNames.begin())
                            : -1;
            if (index < 0) {
                for (size_t b = controller_->boneNames.size(); b < bones_.size(); ++b) {
                    if (bones_[b].object && bones_[b].object->name == name)
                        index = static_cast<int>(b);
                }
            }
            if (index < 0) index = addBone(name, false);
            if (index >= 0 && !bones_[static_cast<size_t>(index)].object) index = -1;
            ikChains_[goal][joint] = index;
        }
    }
}

void Animator::WarnOnce(int32_t key, std::string_view text) const {
    // Remembered here so that a name looked up every frame is formatted once; the log's own
    // once-key keeps a crowd of animators with the same controller to one line.
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
    warned_.push_back(key);
    runtime().log.WarningOnce(fmt::format("Animator:{}:{}", controller, key), text);
}

// ---------------------------------------------------------------------------------------------
// Parameters.

int Animator::Lookup(int32_t id, std::string_view name, AnimatorParameterType type) const {
    EnsureBound();
    auto describe = [&] {
        return name.empty() ? fmt::format("#{}", id) : fmt::format("\"{}\"", name);
    };
    if (!controller_) {
        WarnOnce(0, fmt::format("Animator on \"{}\" has no controller; parameter {} reads as 0",
                                gameObject().name, describe()));
        return -1;
    }
    const int index = controller_->FindParameter(id);
    if (index < 0) {
        WarnOnce(id, fmt::format("Animator \"{}\" on \"{}\": no parameter {}; it reads as 0",
                                 controller, gameObject().name, describe()));
        return -1;
    }
    const AnimatorParameterType actual = controller_->parameters[static_cast<size_t>(index)].type;
    if (actual != type && !(IsFlag(actual) && IsFlag(type))) {
        WarnOnce(
            id, fmt::format("Animator \"{}\" on \"{}\": parameter {} is a {}, not a {}", controller,
                            gameObject().name, describe(), TypeName(actual), TypeName(type)));
        return -1;
    }
    return index;
}

float Animator::GetFloat(int32_t id, std::string_view name) const {
    const int i = Lookup(id, name, AnimatorParameterType::Float);
    return i < 0 ? 0.0f : parameters_[static_cast<size_t>(i)].floatValue;
}

void Animator::SetFloat(int32_t id, float value, std::string_view name) {
    const int i = Lookup(id, name, AnimatorParameterType::Float);
    if (i < 0) return;
    parameters_[static_cast<size_t>(i)].floatValue = value;
    parameters_[static_cast<size_t>(i)].dampVelocity = 0.0f;
}

void Animator::SetFloatDamped(int32_t id, float value, float dampTime, float deltaTime,
                              std::string_view name) {
    const int i = Lookup(id, name, AnimatorParameterType::Float);
    if (i < 0) return;
    ParameterValue& p = parameters_[static_cast<size_t>(i)];
    if (dampTime <= 0.0f) {
        p.floatValue = value;
        p.dampVelocity = 0.0f;
    } else if (deltaTime > 0.0f) {
        p.floatValue = SmoothDamp(p.floatValue, value, p.dampVelocity, dampTime, deltaTime);
    }
}

int Animator::GetInteger(int32_t id, std::string_view name) const {
    const int i = Lookup(id, name, AnimatorParameterType::Int);
    return i < 0 ? 0 : parameters_[static_cast<size_t>(i)].intValue;
}

void Animator::SetInteger(int32_t id, int value, std::string_view name) {
    const int i = Lookup(id, name, AnimatorParameterType::Int);
    if (i >= 0) parameters_[static_cast<size_t>(i)].intValue = value;
}

bool Animator::GetBool(int32_t id, std::string_view name) const {
    const int i = Lookup(id, name, AnimatorParameterType::Bool);
    return i >= 0 && parameters_[static_cast<size_t>(i)].boolValue;
}

void Animator::SetBool(int32_t id, bool value, std::string_view name) {
    const int i = Lookup(id, name, AnimatorParameterType::Bool);
    if (i >= 0) parameters_[static_cast<size_t>(i)].boolValue = value;
}

void Animator::SetTrigger(int32_t id, bool value, std::string_view name) {
    const int i = Lookup(id, name, AnimatorParameterType::Trigger);
    if (i >= 0) parameters_[static_cast<size_t>(i)].boolValue = value;
}

bool Animator::IsTriggerSet(std::string_view name) const {
    return GetBool(name);
}

bool Animator::HasParameter(std::string_view name) const {
    EnsureBound();
    return controller_ && controller_->FindParameter(StringToHash(name)) >= 0;
}

// ---------------------------------------------------------------------------------------------
// Layers and states.

int Animator::layerCount() const {
    EnsureBound();
    return static_cast<int>(layers_.size());
}

int Animator::GetLayerIndex(std::string_view layerName) const {
    EnsureBound();
    return controller_ ? controller_->FindLayer(layerName) : -1;
}

float Animator::GetLayerWeight(int layer) const {
    EnsureBound();
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return 0.0f;
    return layers_[static_cast<size_t>(layer)].weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
    EnsureBound();
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) {
        WarnOnce(0x6c617972 + layer, fmt::format("Animator \"{}\" on \"{}\": no layer {}",
                                                 controller, gameObject().name, layer));
        return;
    }
    layers_[static_cast<size_t>(layer)].weight = Clamp01(weight);
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    Play(StringToHash(stateName), layer, normalizedTime);
}

void Animator::Play(int32_t stateHash, int layer, float normalizedTime) {
    QueuePlay(stateHash, layer, normalizedTime, 0.0f);
}

void Animator::CrossFade(std::string_view stateName, float durationSeconds, int layer) {
    QueuePlay(StringToHash(stateName), layer, 0.0f, std::max(0.0f, durationSeconds));
}

void Animator::QueuePlay(int32_t stateHash, int layer, float normalizedTime, float fadeSeconds) {
    EnsureBound();
    if (controller_) {
        const int count = static_cast<int>(layers_.size());
        const int first = layer < 0 ? 0 : layer;
        const int last = layer < 0 ? count - 1 : std::min(layer, count - 1);
        for (int l = first; l <= last; ++l) {
            const int state = controller_->FindState(l, stateHash);
            if (state < 0) continue;
            LayerPlayback& playback = layers_[static_cast<size_t>(l)];
            playback.pendingState = state;
            playback.pendingTime = normalizedTime;
            playback.pendingFade = fadeSeconds;
            return;
        }
    }
    WarnOnce(stateHash, fmt::format("Animator \"{}\" on \"{}\": no state #{} to play", controller,
                                    gameObject().name, stateHash));
}

bool Animator::StateLoops(const AnimatorState& state) const {
    int node = state.motion;
    while (node >= 0) {
        const MotionNode& motion = controller_->motions[static_cast<size_t>(node)];
        if (motion.clip >= 0) return controller_->clips[static_cast<size_t>(motion.clip)].loop;
        node = motion.children.front().node;
    }
    return false;
}

AnimatorStateInfo Animator::GetCurrentStateInfo(int layer) const {
    EnsureBound();
    AnimatorStateInfo info;
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return info;
    const StatePlayback& playback = layers_[static_cast<size_t>(layer)].current;
    const AnimatorState& state =
        controller_->layers[static_cast<size_t>(layer)].states[static_cast<size_t>(playback.state)];
    info.fullPathHash = state.fullPathHash;
    info.shortNameHash = state.shortNameHash;
    info.nameHash = state.fullPathHash;
    info.normalizedTime = playback.normalizedTime;
    info.length = playback.length;
    info.speed = state.speed;
    info.loop = StateLoops(state);
    return info;
}

AnimatorStateInfo Animator::GetNextStateInfo(int layer) const {
    EnsureBound();
    AnimatorStateInfo info;
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return info;
    const LayerPlayback& playback = layers_[static_cast<size_t>(layer)];
    if (!playback.fading) return info;
    const AnimatorState& state = controller_->layers[static_cast<size_t>(layer)]
                                     .states[static_cast<size_t>(playback.next.state)];
    info.fullPathHash = state.fullPathHash;
    info.shortNameHash = state.shortNameHash;
    info.nameHash = state.fullPathHash;
    info.normalizedTime = playback.next.normalizedTime;
    info.length = playback.next.length;
    info.speed = state.speed;
    info.loop = StateLoops(state);
    return info;
}

bool Animator::IsInTransition(int layer) const {
    EnsureBound();
    return layer >= 0 && layer < static_cast<int>(layers_.size()) &&
           layers_[static_cast<size_t>(layer)].fading;
}

void Animator::EnterState(LayerPlayback& layer, int state, float normalizedTime) {
    layer.current.state = state;
    layer.current.normalizedTime = normalizedTime;
    layer.current.previousNormalizedTime = normalizedTime;
    layer.fading = false;
    layer.fadeElapsed = 0.0f;
}

float Animator::MotionLength(int node) const {
    if (node < 0) return 1.0f;
    const MotionNode& motion = controller_->motions[static_cast<size_t>(node)];
    if (motion.clip >= 0) return controller_->clips[static_cast<size_t>(motion.clip)].length;
    // A blend lasts the weighted length of the motions it mixes.
    const ParameterValue& p = parameters_[static_cast<size_t>(motion.blendParameter)];
    const bool isInt = controller_->parameters[static_cast<size_t>(motion.blendParameter)].type ==
                       AnimatorParameterType::Int;
    const float value = isInt ? static_cast<float>(p.intValue) : p.floatValue;
    const auto& children = motion.children;
    if (value <= children.front().threshold) return MotionLength(children.front().node);
    if (value >= children.back().threshold) return MotionLength(children.back().node);
    for (size_t i = 1; i < children.size(); ++i) {
        if (value <= children[i].threshold) {
            const float t = (value - children[i - 1].threshold) /
                            (children[i].threshold - children[i - 1].threshold);
            return MotionLength(children[i - 1].node) * (1.0f - t) +
                   MotionLength(children[i].node) * t;
        }
    }
    return MotionLength(children.back().node);
}

bool Animator::ConditionsHold(const AnimatorTransition& transition) const {
    for (const AnimatorCondition& condition : transition.conditions) {
        const ParameterValue& p = parameters_[static_cast<size_t>(condition.parameter)];
        const bool isInt = controller_->parameters[static_cast<size_t>(condition.parameter)].type ==
                           AnimatorParameterType::Int;
        const float number = isInt ? static_cast<float>(p.intValue) : p.floatValue;
        bool holds = false;
        switch (condition.mode) {
            case ConditionMode::If:
                holds = p.boolValue;
                break;
            case ConditionMode::IfNot:
                holds = !p.boolValue;
                break;
            case ConditionMode::Greater:
                holds = number > condition.threshold;
                break;
            case ConditionMode::Less:
                holds = number < condition.threshold;
                break;
            case ConditionMode::Equals:
                holds = p.intValue == static_cast<int>(condition.threshold);
                break;
            case ConditionMode::NotEqual:
                holds = p.intValue != static_cast<int>(condition.threshold);
                break;
        }
        if (!holds) return false;
    }
    return true;
}

bool Animator::ExitTimeReached(const AnimatorTransition& transition, const StatePlayback& source,
                               bool loops) const {
    if (!transition.hasExitTime) return true;
    const float exit = transition.exitTime;
    if (loops && exit < 1.0f) {
        // A looping state offers the exit once per loop, when its time passes the exit point.
        auto passes = [exit](float time) {
            return time < exit ? 0.0f : std::floor(time - exit) + 1.0f;
        };
        return passes(source.normalizedTime) > passes(source.previousNormalizedTime);
    }
    return source.normalizedTime >= exit;
}
void Animator::ConsumeTriggers(const AnimatorTransition& transition) {
    for (const AnimatorCondition& condition : transition.conditions) {
        if (controller_->parameters[static_cast<size_t>(condition.parameter)].type ==
            AnimatorParameterType::Trigger) {
            parameters_[static_cast<size_t>(condition.parameter)].boolValue = false;
        }
    }
}

void Animator::UpdateStateMachine(int layerIndex, float deltaTime) {
    const AnimatorLayer& layer = controller_->layers[static_cast<size_t>(layerIndex)];
    LayerPlayback& playback = layers_[static_cast<size_t>(layerIndex)];
    auto stateOf = [&](const StatePlayback& p) -> const AnimatorState& {
        return layer.states[static_cast<size_t>(p.state)];
    };
    auto beginFade = [&](int state, float normalizedTime, float duration) {
        if (duration <= 0.0f) {
            EnterState(playback, state, normalizedTime);
            return;
        }
        // A fade interrupted by another keeps whichever side showed more.
        if (playback.fading && playback.fadeElapsed * 2.0f >= playback.fadeDuration)
            playback.current = playback.next;
        playback.next.state = state;
        playback.next.normalizedTime = normalizedTime;
        playback.next.previousNormalizedTime = normalizedTime;
        playback.next.length = MotionLength(stateOf(playback.next).motion);
        playback.fading = true;
        playback.fadeElapsed = 0.0f;
        playback.fadeDuration = duration;
    };

    if (playback.pendingState >= 0) {
        beginFade(playback.pendingState, playback.pendingTime, playback.pendingFade);
        playback.pendingState = -1;
    }

    auto advance = [&](StatePlayback& p) {
        const AnimatorState& state = stateOf(p);
        p.length = MotionLength(state.motion);
        p.previousNormalizedTime = p.normalizedTime;
        p.normalizedTime += deltaTime * state.speed / std::max(p.length, 1e-4f);
    };
    advance(playback.current);
    if (playback.fading) {
        advance(playback.next);
        playback.fadeElapsed += deltaTime;
        if (playback.fadeElapsed >= playback.fadeDuration) {
            playback.current = playback.next;
            playback.fading = false;
            playback.fadeElapsed = 0.0f;
        }
    }

    // Any-state transitions first, then the current state's own; the first that holds fires.
    const AnimatorTransition* fired = nullptr;
    const bool currentLoops = StateLoops(stateOf(playback.current));
    for (int index : layer.anyStateTransitions) {
        const AnimatorTransition& t = layer.transitions[static_cast<size_t>(index)];
        const bool toSelf =
            t.to == playback.current.state || (playback.fading && t.to == playback.next.state);
        if (toSelf && !t.canTransitionToSelf) continue;
        if (!ExitTimeReached(t, playback.current, currentLoops)) continue;
        if (ConditionsHold(t)) {
            fired = &t;
            break;
        }
    }
    if (!fired && !playback.fading) {
        for (int index : stateOf(playback.current).transitions) {
            const AnimatorTransition& t = layer.transitions[static_cast<size_t>(index)];
            if (ExitTimeReached(t, playback.current, currentLoops) && ConditionsHold(t)) {
                fired = &t;
                break;
            }
        }
    }
    if (fired) {
        ConsumeTriggers(*fired);
        beginFade(fired->to, 0.0f, fired->duration);
    }
}

void Animator::CollectClips(int node, float weight, float normalizedTime, float deltaTime) {
    if (node < 0 || weight <= 1e-5f) return;
    const MotionNode& motion = controller_->motions[static_cast<size_t>(node)];
    if (motion.clip >= 0) {
        scratch_.push_back({motion.clip, weight, normalizedTime, deltaTime});
        return;
    }
    const ParameterValue& p = parameters_[static_cast<size_t>(motion.blendParameter)];
    const bool isInt = controller_->parameters[static_cast<size_t>(motion.blendParameter)].type ==
                       AnimatorParameterType::Int;
    const float value = isInt ? static_cast<float>(p.intValue) : p.floatValue;
    const auto& children = motion.children;
    if (value <= children.front().threshold) {
        return CollectClips(children.front().node, weight, normalizedTime, deltaTime);
    }
    if (value >= children.back().threshold) {
        return CollectClips(children.back().node, weight, normalizedTime, deltaTime);
    }
    for (size_t i = 1; i < children.size(); ++i) {
        if (value <= children[i].threshold) {
            const float t = (value - children[i - 1].threshold) /
                            (children[i].threshold - children[i - 1].threshold);
            CollectClips(children[i - 1].node, weight * (1.0f - t), normalizedTime, deltaTime);
            CollectClips(children[i].node, weight * t, normalizedTime, deltaTime);
            return;
        }
    }
}

void Animator::BlendLayer(int layerIndex) {
    const AnimatorLayer& layer = controller_->layers[static_cast<size_t>(layerIndex)];
    LayerPlayback& playback = layers_[static_cast<size_t>(layerIndex)];
    const float layerWeight = playback.weight;
    if (layerWeight <= 0.0f) return;

    scratch_.clear();
    const float fade = playback.fading
                           ? Clamp01(playback.fadeElapsed / std::max(playback.fadeDuration, 1e-6f))
                           : 0.0f;
    auto collect = [&](const StatePlayback& p, float weight) {
        const AnimatorState& state = layer.states[static_cast<size_t>(p.state)];
        CollectClips(state.motion, weight, p.normalizedTime, lastDeltaTime_ * state.speed);
    };
    collect(playback.current, 1.0f - fade);
    if (playback.fading) collect(playback.next, fade);
    if (scratch_.empty()) return;

    for (Bone& bone : bones_) {
        bone.rotationSum = Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
        bone.positionSum = Vector3(0.0f);
        bone.rotationWeight = 0.0f;
        bone.positionWeight = 0.0f;
    }
    const bool hasProperties = !properties_.empty();
    for (const WeightedClip& weighted : scratch_) {
        const AnimationClip& clip = controller_->clips[static_cast<size_t>(weighted.clip)];
        const float time = ClipTime(clip, weighted.normalizedTime);
        const float w = weighted.weight;
        for (const BoneTrack& track : clip.bones) {
            Bone& bone = bones_[static_cast<size_t>(track.bone)];
            if (!track.rotation.empty()) {
                bone.rotationSum += SameHemisphere(track.rotation.Sample(time), bone.rotation) * w;
                bone.rotationWeight += w;
            }
            if (!track.position.empty()) {
                bone.positionSum += track.position.Sample(time) * w;
                bone.positionWeight += w;
            }
        }
        for (const ParameterCurve& curve : clip.parameterCurves) {
            curveSums_[static_cast<size_t>(curve.parameter)] += curve.curve.Sample(time) * w;
            curveWeights_[static_cast<size_t>(curve.parameter)] += w;
        }
        if (hasProperties) {
            for (const PropertyCurve& curve : clip.propertyCurves) {
                PropertyBinding& binding = properties_[static_cast<size_t>(curve.property)];
                binding.sum += curve.curve.Sample(time) * w;
                binding.weight += w;
            }
        }
        if (layerIndex == 0) {
            const float step = w * weighted.deltaTime;
            if (!clip.rootVelocity.empty())
                rootVelocityLocal_ += clip.rootVelocity.Sample(time) * step;
            if (!clip.rootTurnRate.empty())
                rootTurnDegrees_ += clip.rootTurnRate.Sample(time) * step;
        }
    }
    // Where only some of the mixed clips key a value, the others hold the pose below.
    for (Bone& bone : bones_) {
        if (bone.rotationWeight > 0.0f) {
            Quaternion sum = bone.rotationSum;
            if (bone.rotationWeight < 1.0f) sum += bone.rotation * (1.0f - bone.rotationWeight);
            const Quaternion layerPose = glm::normalize(sum);
            bone.rotation =
                layerWeight >= 1.0f
                    ? layerPose
                    : glm::normalize(bone.rotation * (1.0f - layerWeight) +
                                     SameHemisphere(layerPose, bone.rotation) * layerWeight);
        }
        if (bone.positionWeight > 0.0f) {
            Vector3 sum = bone.positionSum;
            if (bone.positionWeight < 1.0f) sum += bone.position * (1.0f - bone.positionWeight);
            bone.position = bone.position + (sum - bone.position) * layerWeight;
        }
    }
    for (size_t i = 0; i < curveWeights_.size(); ++i) {
        const float w = curveWeights_[i];
        if (w <= 0.0f) continue;
        const float below = curveValues_[i];
        const float layerValue = curveSums_[i] + (w < 1.0f ? below * (1.0f - w) : 0.0f);
        curveValues_[i] = below + (layerValue - below) * layerWeight;
        curveSums_[i] = 0.0f;
        curveWeights_[i] = 0.0f;
    }
    for (size_t i = 0; i < properties_.size(); ++i) {
        PropertyBinding& binding = properties_[i];
        if (binding.weight <= 0.0f) continue;
        if (!binding.touched) {
            ResolveProperty(static_cast<int>(i));
            binding.value =
                binding.usable ? ReadProperty(binding, controller_->properties[i]) : 0.0f;
            binding.touched = true;
        }
        const float below = binding.value;
        const float layerValue =
            binding.sum + (binding.weight < 1.0f ? below * (1.0f - binding.weight) : 0.0f);
        binding.value = below + (layerValue - below) * layerWeight;
        binding.sum = 0.0f;
        binding.weight = 0.0f;
    }
}

void Animator::Evaluate(float deltaTime) {
    EnsureBound();
    deltaPosition_ = Vector3(0.0f);
    deltaRotation_ = IdentityRotation();
    velocity_ = Vector3(0.0f);
    // Nothing below moves the object: its pose is read once.
    const Quaternion rotation = transform().rotation();
    const Vector3 position = transform().position();
    rootRotation_ = rotation;
    rootPosition_ = position;
    evaluated_ = false;
    if (!controller_) return;
    if (!bonesBound_) BindBones();

    lastDeltaTime_ = std::max(0.0f, deltaTime) * std::max(0.0f, speed);
    for (size_t i = 0; i < layers_.size(); ++i)
        UpdateStateMachine(static_cast<int>(i), lastDeltaTime_);

    for (Bone& bone : bones_) {
        bone.rotation = bone.restRotation;
        bone.position = bone.restPosition;
    }
    for (size_t i = 0; i < curveValues_.size(); ++i)
        curveValues_[i] = controller_->parameters[i].defaultFloat;
    for (PropertyBinding& binding : properties_) binding.touched = false;
    rootVelocityLocal_ = Vector3(0.0f);
    rootTurnDegrees_ = 0.0f;

    for (size_t i = 0; i < layers_.size(); ++i) BlendLayer(static_cast<int>(i));

    for (size_t i = 0; i < parameters_.size(); ++i) {
        if (controller_->parameters[i].drivenByCurve) parameters_[i].floatValue = curveValues_[i];
    }

    // Root motion: the turn about the character's up axis, and the move along the heading
    // halfway through that turn.
    rootRotation_ = glm::normalize(rotation * AngleAxis(rootTurnDegrees_, vec3::up));
    deltaRotation_ = glm::normalize(rootRotation_ * glm::inverse(rotation));
    deltaPosition_ = rotation * (AngleAxis(rootTurnDegrees_ * 0.5f, vec3::up) * rootVelocityLocal_);
    rootPosition_ = position + deltaPosition_;
    velocity_ = deltaTime > 0.0f ? deltaPosition_ / deltaTime : Vector3(0.0f);
    lastFrameTime_ = std::max(0.0f, deltaTime);
    evaluated_ = true;
}

bool Animator::CallbacksCurrent() const {
    const auto& components = gameObject().components();
    return components.size() == callbacks_.componentCount &&
           (components.empty() || components.back()->handle() == callbacks_.last);
}

void Animator::FindCallbacks() {
    const auto& components = gameObject().components();
    callbacks_.componentCount = components.size();
    callbacks_.last = components.empty() ? Handle{} : components.back()->handle();
    callbacks_.onMove.clear();
    callbacks_.onIK.clear();
    for (size_t i = 0; i < components.size(); ++i) {
        const ComponentType& type = components[i]->type();
        if (type.onAnimatorMove) callbacks_.onMove.push_back(static_cast<uint32_t>(i));
        if (type.onAnimatorIK) callbacks_.onIK.push_back(static_cast<uint32_t>(i));
    }
}

namespace {

// Calls `call` on each live component of `object` that `takes`, in their order: those of
// `found` (indices into the components), and, should a callback add components, the rest as
// a scan from there would find them. Returns whether any was called.
template <class Takes, class Call, class Current>
bool CallEach(GameObject& object, const std::vector<uint32_t>& found, Takes takes, Call call,
              Current current) {
    bool called = false;
    auto callAt = [&](size_t i) {
        Component& component = *object.components()[i];
        if (!takes(component.type()) || !component.isActiveAndEnabled() ||
            component.destroyRequested()) {
            return;
        }
        called = true;
        call(component);
    };
    for (size_t k = 0; k < found.size(); ++k) {
        const size_t index = found[k];
        callAt(index);
        if (!current()) {
            // Indexed: a callback may add components.
            for (size_t i = index + 1; i < object.components().size(); ++i) callAt(i);
            break;
        }
    }
    return called;
}

}  // namespace

void Animator::HandleRootMotion() {
    if (!evaluated_) return;
    if (!CallbacksCurrent()) FindCallbacks();
    const bool handled = CallEach(
        gameObject(), callbacks_.onMove,
        [](const ComponentType& type) { return type.onAnimatorMove != nullptr; },
        [](Component& component) { component.type().onAnimatorMove(component); },
        [this] { return CallbacksCurrent(); });
    if (!handled && applyRootMotion) ApplyBuiltinRootMotion();
}

void Animator::ApplyBuiltinRootMotion() {
    if (!evaluated_) return;
    Rigidbody* body = GetComponent<Rigidbody>();
    if (!body || !body->isActiveAndEnabled() || body->isKinematic) {
        // A kinematic body follows its transform.
        transform().SetPositionAndRotation(rootPosition_, rootRotation_);
        return;
    }
    // A dynamic body is moved by velocity, so that it still collides and gravity keeps the
    // vertical part; its turn goes on the transform, which the body takes up at its next step.
    if (lastFrameTime_ > 0.0f) {
        const Vector3 wanted = deltaPosition_ / lastFrameTime_;
        body->SetVelocity({wanted.x, body->velocity().y, wanted.z});
    }
    transform().SetRotation(rootRotation_);
}

void Animator::WritePose() {
    if (!evaluated_) return;
    for (const Bone& bone : bones_) {
        if (bone.object) bone.transform->SetLocalPose(bone.rotation, bone.position);
    }
    for (size_t i = 0; i < properties_.size(); ++i) {
        PropertyBinding& binding = properties_[i];
        if (binding.touched && binding.usable)
            WriteProperty(binding, controller_->properties[i], binding.value);
    }
}

void Animator::PrefetchBones() const {
    const char* begin = reinterpret_cast<const char*>(bones_.data());
    const char* end = begin + bones_.size() * sizeof(Bone);
    for (const char* line = begin; line < end; line += 64) __builtin_prefetch(line);
}

void Animator::PrefetchBoneTransforms() const {
    for (const Bone& bone : bones_) {
        // Prefetching never faults, so a stale address does no harm.
        const char* transform = reinterpret_cast<const char*>(bone.transform);
        __builtin_prefetch(transform);
        __builtin_prefetch(transform + sizeof(Transform) - 1);
    }
}

void Animator::RunIKPasses() {
    if (!evaluated_) return;
    const std::shared_ptr<const AnimatorController> playing =
        controller_;  // kept while callbacks run
    bool anyPass = false;
    GameObject& object = gameObject();
    for (size_t layer = 0; layer < playing->layers.size(); ++layer) {
        if (!playing->layers[layer].ikPass) continue;
        anyPass = true;
        if (!CallbacksCurrent()) FindCallbacks();
        CallEach(
            object, callbacks_.onIK,
            [](const ComponentType& type) { return type.onAnimatorIK != nullptr; },
            [layer](Component& component) {
                component.type().onAnimatorIK(component, static_cast<int>(layer));
            },
            [this] { return CallbacksCurrent(); });
    }
    if (anyPass && controller_ == playing && bonesBound_) SolveIK();
}

// ---------------------------------------------------------------------------------------------
// Properties.

void Animator::ResolveProperty(int index) {
    PropertyBinding& binding = properties_[static_cast<size_t>(index)];
    const AnimatedProperty& property = controller_->properties[static_cast<size_t>(index)];
    const bool stale =
        binding.resolved && binding.usable &&
        (!binding.object || (property.component != "Transform" && !binding.component));
    if (binding.resolved && !stale) return;
    binding.resolved = true;
    binding.usable = false;
    auto fail = [&](std::string_view reason) {
        WarnOnce(AnimatorHash(property.path + "|" + property.component + "|" + property.field),
                 fmt::format("Animator \"{}\" on \"{}\": cannot animate {}.{} at \"{}\": {}",
                             controller, gameObject().name, property.component, property.field,
                             property.path, reason));
    };
    Transform* target = property.path.empty() ? &transform() : transform().Find(property.path);
    if (!target) return fail("no such object");
    binding.object = Ref<GameObject>(target->gameObject());
    if (property.component == "Transform") {
        binding.usable = true;
        return;
    }
    for (const auto& component : target->gameObject().components()) {
        if (component->destroyRequested() || component->type().name != property.component) continue;
        const FieldInfo* field = component->type().FindField(property.field);
        if (!field) return fail("the component has no such described field");
        const bool fits = (field->type->kind == FieldKind::Float && property.axis < 0) ||
                          (field->type->kind == FieldKind::Vector3 && property.axis >= 0);
        if (!fits) return fail(property.axis < 0 ? "not a float field" : "not a Vector3 field");
        binding.component = Ref<Component>(component.get());
        binding.field = field;
        binding.usable = true;
        return;
    }
    fail("no such component on the object");
}

float Animator::ReadProperty(const PropertyBinding& binding,
                             const AnimatedProperty& property) const {
    GameObject* object = binding.object.get();
    if (!object) return 0.0f;
    if (property.component == "Transform") {
        const Transform& t = object->transform();
        const Vector3 v = property.field == "localPosition"      ? t.localPosition()
                          : property.field == "localEulerAngles" ? t.localEulerAngles()
                                                                 : t.localScale();
        return v[property.axis];
    }
    Component* component = binding.component.get();
    if (!component) return 0.0f;
    void* address = binding.field->address(*component);
    return property.axis < 0 ? *static_cast<float*>(address)
                             : (*static_cast<Vector3*>(address))[property.axis];
}

void Animator::WriteProperty(PropertyBinding& binding, const AnimatedProperty& property,
                             float value) {
    GameObject* object = binding.object.get();
    if (!object) return;
    if (property.component == "Transform") {
        Transform& t = object->transform();
        if (property.field == "localPosition") {
            Vector3 v = t.localPosition();
            v[property.axis] = value;
            t.SetLocalPosition(v);
        } else if (property.field == "localEulerAngles") {
            Vector3 v = t.localEulerAngles();
            v[property.axis] = value;
            t.SetLocalEulerAngles(v);
        } else {
            Vector3 v = t.localScale();
            v[property.axis] = value;
            t.SetLocalScale(v);
        }
        return;
    }
    Component* component = binding.component.get();
    if (!component) return;
    void* address = binding.field->address(*component);
    if (property.axis < 0) {
        *static_cast<float*>(address) = value;
    } else {
        (*static_cast<Vector3*>(address))[property.axis] = value;
    }
}

// ---------------------------------------------------------------------------------------------
// Inverse kinematics.

void Animator::SetIKPosition(AvatarIKGoal goal, const Vector3& position) {
    ikGoals_[static_cast<int>(goal)].position = position;
}

void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
    ikGoals_[static_cast<int>(goal)].weight = Clamp01(weight);
}

Vector3 Animator::GetIKPosition(AvatarIKGoal goal) const {
    return ikGoals_[static_cast<int>(goal)].position;
}

float Animator::GetIKPositionWeight(AvatarIKGoal goal) const {
    return ikGoals_[static_cast<int>(goal)].weight;
}

void Animator::SolveIK() {
    for (int goal = 0; goal < 4; ++goal) {
        if (ikGoals_[goal].weight <= 0.0f) continue;
        const int* chain = ikChains_[goal];
        if (chain[0] < 0 || chain[1] < 0 || chain[2] < 0) {
            WarnOnce(0x494b0000 + goal,
                     fmt::format("Animator \"{}\" on \"{}\": no {}, {} and {} bones for an IK goal",
                                 controller, gameObject().name, kIKChains[goal][0],
                                 kIKChains[goal][1], kIKChains[goal][2]));
            continue;
        }
        SolveTwoBone(chain[0], chain[1], chain[2], ikGoals_[goal]);
    }
}

void Animator::SolveTwoBone(int upper, int middle, int end, const IKGoalState& goal) {
    GameObject* upperObject = bones_[static_cast<size_t>(upper)].object.get();
    GameObject* middleObject = bones_[static_cast<size_t>(middle)].object.get();
    GameObject* endObject = bones_[static_cast<size_t>(end)].object.get();
    if (!upperObject || !middleObject || !endObject) return;
    Transform& a = upperObject->transform();
    Transform& b = middleObject->transform();
    Transform& c = endObject->transform();

    const Vector3 pa = a.position();
    const Vector3 pb = b.position();
    const Vector3 pc = c.position();
    const Vector3 target = pc + (goal.position - pc) * goal.weight;
    const float upperLength = glm::length(pb - pa);
    const float lowerLength = glm::length(pc - pb);
    if (upperLength < 1e-5f || lowerLength < 1e-5f) return;

    // Bend the middle joint so that the chain spans the distance to the target.
    const float reach =
        Clamp(glm::length(target - pa), std::fabs(upperLength - lowerLength) + 1e-4f,
              upperLength + lowerLength - 1e-4f);
    const Vector3 toUpper = pa - pb;
    const Vector3 toEnd = pc - pb;
    const float cosWanted =
        Clamp((upperLength * upperLength + lowerLength * lowerLength - reach * reach) /
                  (2.0f * upperLength * lowerLength),
              -1.0f, 1.0f);
    const float wanted = std::acos(cosWanted);
    const float current =
        std::acos(Clamp(glm::dot(toUpper, toEnd) / (upperLength * lowerLength), -1.0f, 1.0f));
    Vector3 axis = glm::cross(toUpper, toEnd);
    if (glm::dot(axis, axis) < 1e-10f) axis = glm::cross(toUpper, a.rotation() * vec3::forward);
    if (glm::dot(axis, axis) < 1e-10f) axis = a.rotation() * vec3::right;
    axis = glm::normalize(axis);
    b.SetRotation(glm::normalize(glm::angleAxis(wanted - current, axis) * b.rotation()));

    // Then swing the whole chain at the upper joint onto the target.
    const Vector3 reached = c.position() - pa;
    const Vector3 wantedDirection = target - pa;
    if (glm::dot(reached, reached) < 1e-10f || glm::dot(wantedDirection, wantedDirection) < 1e-10f)
        return;
    a.SetRotation(glm::normalize(FromToRotation(reached, wantedDirection) * a.rotation()));
}

}  // namespace engine
