// The animator's step: state machines, layer blending, root motion and the pose on the bones.
#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/animation/animation.h"
#include "engine/core/runtime.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {

// Maps state time to seconds within the clip. A looping clip keeps the fraction, so 2.25 on a 4 s
// clip samples at 1 s, and floor makes -0.25 wrap to 0.75. A clip that does not loop holds its
// last frame: 1.3 samples at the full length.
float ClipTime(const AnimationClip& clip, float normalizedTime) {
    if (clip.loop) return (normalizedTime - std::floor(normalizedTime)) * clip.length;
    return Clamp01(normalizedTime) * clip.length;
}

// q and -q are the same rotation, but summed with opposite signs they would cancel out. Flipping q
// towards a common reference keeps weighted sums of quaternions meaningful.
Quaternion SameHemisphere(const Quaternion& q, const Quaternion& reference) {
    return glm::dot(q, reference) < 0.0f ? -q : q;
}

}  // namespace

// The conditions are joined by AND, and an empty list holds, so a transition without conditions
// depends on its exit time alone. Reads parameters without changing them; triggers are cleared in
// ConsumeTriggers once a transition has been chosen. Condition indices are used unchecked and must
// be valid for both parameter arrays.
bool Animator::ConditionsHold(const AnimatorTransition& transition) const {
    for (const AnimatorCondition& condition : transition.conditions) {
        const ParameterValue& p = parameters_[static_cast<size_t>(condition.parameter)];
        const bool isInt = controller_->parameters[static_cast<size_t>(condition.parameter)].type ==
                           AnimatorParameterType::Int;
        // Int parameters live in their own member, so Greater and Less must pick the one that
        // matches the type.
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
                // Equality looks at the integer value only, and the threshold is truncated: 2.0
                // and 2.9 both test for 2.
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

// Tells whether the source state's time permits the transition. Relies on previousNormalizedTime
// being the time before this frame's advance, so it must run after the advance in
// UpdateStateMachine.
bool Animator::ExitTimeReached(const AnimatorTransition& transition, const StatePlayback& source,
                               bool loops) const {
    if (!transition.hasExitTime) return true;
    const float exit = transition.exitTime;
    if (loops && exit < 1.0f) {
        // A looping state offers the exit once per loop, when its time passes the exit point.
        auto passes = [exit](float time) {
            // Counts how often the exit point has been passed since time 0. With exit 0.75, time
            // 0.7 gives 0, 0.8 gives 1 and 1.8 gives 2. A frame going from 0.7 to 0.8 therefore
            // raises the count and offers the exit, while one from 0.8 to 0.9 does not.
            return time < exit ? 0.0f : std::floor(time - exit) + 1.0f;
        };
        return passes(source.normalizedTime) > passes(source.previousNormalizedTime);
    }
    // Here the test stays true once reached, so a condition that becomes true later can still fire
    // the transition. With a looping state and an exit of 2.0, this waits for two full loops.
    return source.normalizedTime >= exit;
}
// Clears just the triggers named by the transition that fired. Other set triggers stay pending,
// and Bool parameters keep their value although they share boolValue with triggers.
void Animator::ConsumeTriggers(const AnimatorTransition& transition) {
    for (const AnimatorCondition& condition : transition.conditions) {
        if (controller_->parameters[static_cast<size_t>(condition.parameter)].type ==
            AnimatorParameterType::Trigger) {
            parameters_[static_cast<size_t>(condition.parameter)].boolValue = false;
        }
    }
}

// Runs one layer's step in a fixed order: queued Play or CrossFade, time advance, end of a
// finished fade, then at most one new transition. deltaTime is animator time, with the speed
// already applied, so fades also run faster or slower with the animator's speed.
void Animator::UpdateStateMachine(int layerIndex, float deltaTime) {
    const AnimatorLayer& layer = controller_->layers[static_cast<size_t>(layerIndex)];
    LayerPlayback& playback = layers_[static_cast<size_t>(layerIndex)];
    auto stateOf = [&](const StatePlayback& p) -> const AnimatorState& {
        return layer.states[static_cast<size_t>(p.state)];
    };
    // Starts moving to `state`, at once when the duration is zero or less, otherwise as a fade
    // with the present state as its source. Only two states can be blended, so a fade already in
    // progress must first be reduced to one side: at 0.15 s of 0.2 s the old target becomes the
    // new source.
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
        // Previous and current time start equal, so exit points that lie before the starting time
        // do not count as passed in this state.
        playback.next.previousNormalizedTime = normalizedTime;
        playback.next.length = MotionLength(stateOf(playback.next).motion);
        playback.fading = true;
        playback.fadeElapsed = 0.0f;
        playback.fadeDuration = duration;
    };

    // The request is taken before the advance, so a state started by it already moves on by this
    // frame's time. Resetting the index to -1 keeps the request from restarting the state on the
    // next evaluation.
    if (playback.pendingState >= 0) {
        beginFade(playback.pendingState, playback.pendingTime, playback.pendingFade);
        playback.pendingState = -1;
    }

    auto advance = [&](StatePlayback& p) {
        const AnimatorState& state = stateOf(p);
        // The length is worked out again on each advance because a blended motion's length can
        // depend on its parameters. The time is a fraction of that length: 0.02 s at state speed
        // 1.5 in a 1.2 s state adds 0.025. The floor of 1e-4 avoids a division by zero.
        p.length = MotionLength(state.motion);
        p.previousNormalizedTime = p.normalizedTime;
        p.normalizedTime += deltaTime * state.speed / std::max(p.length, 1e-4f);
    };
    advance(playback.current);
    if (playback.fading) {
        advance(playback.next);
        playback.fadeElapsed += deltaTime;
        // A finished fade is folded into `current` before the transitions are tested, so the new
        // state's own transitions can fire in this same frame.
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
        // During a fade both the source and the target count as self. Without the second test, an
        // any-state transition whose condition stays true would restart the fade to its own target
        // on each evaluation.
        const bool toSelf =
            t.to == playback.current.state || (playback.fading && t.to == playback.next.state);
        if (toSelf && !t.canTransitionToSelf) continue;
        if (!ExitTimeReached(t, playback.current, currentLoops)) continue;
        if (ConditionsHold(t)) {
            fired = &t;
            break;
        }
    }
    // While a fade runs, only any-state transitions can interrupt it; the source state's own
    // transitions wait until it ends.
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
        // This comes after the advance, so a state reached through a transition begins this
        // frame's blend at exactly time 0.
        beginFade(fired->to, 0.0f, fired->duration);
    }
}

// Walks the motion tree and appends its weighted clips to scratch_. At each blend node at most two
// neighbouring children receive weight and their shares add up to the incoming weight. Children
// must be non-empty and sorted by ascending threshold. All clips get the same normalized time,
// which keeps clips of different lengths in step.
void Animator::CollectClips(int node, float weight, float normalizedTime, float deltaTime) {
    // Drops missing motions and negligible weights. The tiny share lost this way is filled by the
    // pose below in BlendLayer.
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
            // For thresholds 0 and 2, a value of 0.5 gives t = 0.25, so the children get 0.75 and
            // 0.25 of the weight. The divisor cannot be zero: the value is above the earlier
            // threshold and not above this one.
            const float t = (value - children[i - 1].threshold) /
                            (children[i].threshold - children[i - 1].threshold);
            CollectClips(children[i - 1].node, weight * (1.0f - t), normalizedTime, deltaTime);
            CollectClips(children[i].node, weight * t, normalizedTime, deltaTime);
            return;
        }
    }
}

// Mixes the layer's clips and lays the result over what the lower layers left in the bones, curve
// values and properties. Layers must therefore be run in ascending order, after Evaluate has reset
// those values. The layer weight scales the pose, curves and properties, but not the root motion.
void Animator::BlendLayer(int layerIndex) {
    const AnimatorLayer& layer = controller_->layers[static_cast<size_t>(layerIndex)];
    LayerPlayback& playback = layers_[static_cast<size_t>(layerIndex)];
    const float layerWeight = playback.weight;
    if (layerWeight <= 0.0f) return;

    scratch_.clear();
    // The fade is linear: 0.05 s into a 0.2 s fade gives the target 0.25 and the source 0.75.
    const float fade = playback.fading
                           ? Clamp01(playback.fadeElapsed / std::max(playback.fadeDuration, 1e-6f))
                           : 0.0f;
    auto collect = [&](const StatePlayback& p, float weight) {
        const AnimatorState& state = layer.states[static_cast<size_t>(p.state)];
        // Passes the time step scaled by the state's speed, so root motion covers the same stretch
        // of time as the state's own advance.
        CollectClips(state.motion, weight, p.normalizedTime, lastDeltaTime_ * state.speed);
    };
    collect(playback.current, 1.0f - fade);
    if (playback.fading) collect(playback.next, fade);
    if (scratch_.empty()) return;

    // Only the scratch sums are cleared. bone.rotation and bone.position must survive, as they
    // hold the result of the lower layers.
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
                // The pose below serves as the common reference for the signs, since it is the
                // same for all clips that key this bone.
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
        // Only the base layer moves the object. The velocity and turn rate are sampled once per
        // evaluation and multiplied by the step: a clip with weight 0.25 over 0.02 s adds 0.005 s
        // of its velocity.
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
        // A bone that no clip of this layer keys has weight zero and keeps the lower layers' pose
        // untouched.
        if (bone.rotationWeight > 0.0f) {
            Quaternion sum = bone.rotationSum;
            if (bone.rotationWeight < 1.0f) sum += bone.rotation * (1.0f - bone.rotationWeight);
            const Quaternion layerPose = glm::normalize(sum);
            // A partial layer weight is a normalized linear blend. The layer pose is brought to
            // the same hemisphere first so that the blend takes the shorter way round.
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
    // Same rule as for bones. With 2 below and a clip of value 6 at weight 0.5, the sum is 3 and
    // the layer value 3 + 1 = 4; a layer weight of 0.5 then gives 3. The sums are cleared as they
    // are used, so the next layer starts from zero.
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
        // The first layer that animates a property in this evaluation looks up its target and
        // takes the field's live value as the base. Later layers build on the value computed so
        // far, since nothing is written until WritePose.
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

// Computes the frame's result without touching the object or its bones; HandleRootMotion,
// WritePose and RunIKPasses use it afterwards. The state machines run first because BlendLayer
// reads their new times and fades.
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
    // Stays false when there is no controller, which turns the later frame steps into no-ops; the
    // root motion results then read as no movement.
    evaluated_ = false;
    if (!controller_) return;
    if (!bonesBound_) BindBones();

    // Negative time or speed counts as zero, so the animator does not run backwards through this
    // factor.
    lastDeltaTime_ = std::max(0.0f, deltaTime) * std::max(0.0f, speed);
    for (size_t i = 0; i < layers_.size(); ++i)
        UpdateStateMachine(static_cast<int>(i), lastDeltaTime_);

    // Each evaluation starts again from the rest pose, so a bone that no active clip keys returns
    // to rest and does not keep last frame's pose.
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

    // Curve results reach the parameters only after blending, so transitions and blend trees see
    // them at the next evaluation. A curve-driven parameter that no clip keyed this time falls
    // back to its default, and a value set from code is overwritten.
    for (size_t i = 0; i < parameters_.size(); ++i) {
        if (controller_->parameters[i].drivenByCurve) parameters_[i].floatValue = curveValues_[i];
    }

    // Root motion: the turn about the character's up axis, and the move along the heading
    // halfway through that turn.
    rootRotation_ = glm::normalize(rotation * AngleAxis(rootTurnDegrees_, vec3::up));
    // This is the world-space turn: deltaRotation_ * old rotation gives the new one. It must be
    // applied on the left.
    deltaRotation_ = glm::normalize(rootRotation_ * glm::inverse(rotation));
    // A 90 degree turn within one step moves the object at 45 degrees to its old heading, which
    // follows the arc more closely than either end's heading would.
    deltaPosition_ = rotation * (AngleAxis(rootTurnDegrees_ * 0.5f, vec3::up) * rootVelocityLocal_);
    rootPosition_ = position + deltaPosition_;
    // Divides by game time and not animator time, so an animator at speed 2 reports twice the
    // velocity.
    velocity_ = deltaTime > 0.0f ? deltaPosition_ / deltaTime : Vector3(0.0f);
    lastFrameTime_ = std::max(0.0f, deltaTime);
    evaluated_ = true;
}

bool Animator::CallbacksCurrent() const {
    const auto& components = gameObject().components();
    return components.size() == callbacks_.componentCount &&
           (components.empty() || components.back()->handle() == callbacks_.last);
}

// Sorts components by type only. Whether one is enabled is checked at each call in CallEach, so
// switching a component on or off needs no new search. A component with both callbacks goes into
// both lists.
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
    // Looks the component up by index on each call, as a callback may have made the list
    // reallocate. The type is tested again because the scan further down also visits components
    // that are not in `found`.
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
        // Once the list has changed, the stored indices are no longer used. With `found` {1, 4}
        // and a component appended to five by the callback at 1, the scan covers 2 to 5 and then
        // stops, so 4 is not called twice.
        if (!current()) {
            // Indexed: a callback may add components.
            for (size_t i = index + 1; i < object.components().size(); ++i) callAt(i);
            break;
        }
    }
    return called;
}

}  // namespace

// A component that takes OnAnimatorMove replaces the built-in motion even if it does nothing with
// it; it can call ApplyBuiltinRootMotion itself to get the default.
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
        // Uses game time, so the body covers deltaPosition_ in the real frame: 0.06 units in 0.02
        // s asks for 3 units per second. With no time passed the body keeps its velocity.
        const Vector3 wanted = deltaPosition_ / lastFrameTime_;
        body->SetVelocity({wanted.x, body->velocity().y, wanted.z});
    }
    transform().SetRotation(rootRotation_);
}

// Must follow Evaluate, and comes before the IK passes, which work on the written pose.
void Animator::WritePose() {
    if (!evaluated_) return;
    for (const Bone& bone : bones_) {
        // The raw transform pointer may be used only while `object` still resolves, so this check
        // has to come first; bones whose object is gone are skipped.
        if (bone.object) bone.transform->SetLocalPose(bone.rotation, bone.position);
    }
    for (size_t i = 0; i < properties_.size(); ++i) {
        PropertyBinding& binding = properties_[i];
        // A property that no layer animated in this evaluation is left as it is; unlike a bone, it
        // is not put back to a rest value.
        if (binding.touched && binding.usable)
            WriteProperty(binding, controller_->properties[i], binding.value);
    }
}

// Only a hint to the cache, with no effect on results. It steps through the bone array 64 bytes at
// a time.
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
        // Also asks for the last byte, since a Transform may extend past the cache line it starts
        // in.
        __builtin_prefetch(transform + sizeof(Transform) - 1);
    }
}

// Calls back once for each layer with an IK pass, lowest first, and solves the goals a single time
// at the end, so a goal set for one layer can be replaced by a later one.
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
    // A callback may have swapped the controller or unbound the bones, in which case the solve is
    // skipped. It is also skipped when no layer has an IK pass, whatever goals are set.
    if (anyPass && controller_ == playing && bonesBound_) SolveIK();
}

// ---------------------------------------------------------------------------------------------
// Properties.

void Animator::ResolveProperty(int index) {
    // Finds the object, component and field behind a property and keeps them for later
    // evaluations. A failed search is remembered and not repeated; a successful one is repeated
    // only after its object or component has gone.
    PropertyBinding& binding = properties_[static_cast<size_t>(index)];
    const AnimatedProperty& property = controller_->properties[static_cast<size_t>(index)];
    const bool stale =
        binding.resolved && binding.usable &&
        (!binding.object || (property.component != "Transform" && !binding.component));
    if (binding.resolved && !stale) return;
    // Set before the search so that each failing return below leaves the binding resolved but
    // unusable, which BlendLayer and WritePose check.
    binding.resolved = true;
    binding.usable = false;
    auto fail = [&](std::string_view reason) {
        WarnOnce(AnimatorHash(property.path + "|" + property.component + "|" + property.field),
                 fmt::format("Animator \"{}\" on \"{}\": cannot animate {}.{} at \"{}\": {}",
                             controller, gameObject().name, property.component, property.field,
                             property.path, reason));
    };
    // An empty path means the animator's own object.
    Transform* target = property.path.empty() ? &transform() : transform().Find(property.path);
    if (!target) return fail("no such object");
    binding.object = Ref<GameObject>(target->gameObject());
    if (property.component == "Transform") {
        binding.usable = true;
        return;
    }
    for (const auto& component : target->gameObject().components()) {
        // The first live component with the type name wins. One already marked for destruction is
        // passed over, so a replacement added beside it can be found.
        if (component->destroyRequested() || component->type().name != property.component) continue;
        const FieldInfo* field = component->type().FindField(property.field);
        if (!field) return fail("the component has no such described field");
        // A negative axis stands for a whole float field, otherwise the axis picks one part of a
        // Vector3. ReadProperty and WriteProperty cast the field's raw address on the strength of
        // this check.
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

// Gives the live value that the first layer blends over, or 0 when the target has gone.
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

// Must choose the target by the same rules as ReadProperty, or values would be read from one place
// and written to another. Does nothing when the object or component has gone since it was
// resolved.
void Animator::WriteProperty(PropertyBinding& binding, const AnimatedProperty& property,
                             float value) {
    GameObject* object = binding.object.get();
    if (!object) return;
    if (property.component == "Transform") {
        Transform& t = object->transform();
        if (property.field == "localPosition") {
            // Reads the whole vector and changes one axis, so axes without a curve keep their
            // values.
            Vector3 v = t.localPosition();
            v[property.axis] = value;
            t.SetLocalPosition(v);
        } else if (property.field == "localEulerAngles") {
            Vector3 v = t.localEulerAngles();
            v[property.axis] = value;
            t.SetLocalEulerAngles(v);
        } else {
            // Any field name other than the two above is treated as the scale, as in ReadProperty.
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

}  // namespace engine
