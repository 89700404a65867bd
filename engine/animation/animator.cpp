// The animator's binding to controller and bones, its parameters, layer and state control, IK.
#include "engine/animation/animator.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/animation/animation.h"
#include "engine/core/runtime.h"

namespace engine {

namespace {

// Bone names per IK goal, from the upper joint to the end joint. Rows are indexed by the integer
// value of AvatarIKGoal, as are ikGoals_ and ikChains_, so the row order must follow that enum.
constexpr const char* kIKChains[4][3] = {
    {"lThigh", "lShin", "lFoot"},
    {"rThigh", "rShin", "rFoot"},
    {"lShldr", "lForeArm", "lHand"},
    {"rShldr", "rForeArm", "rHand"},
};

// Words for the type-mismatch warning in Lookup; "?" covers a value outside the enum.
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

// Bool and Trigger both live in boolValue, so Lookup accepts either where the other is asked for.
bool IsFlag(AnimatorParameterType type) {
    return type == AnimatorParameterType::Bool || type == AnimatorParameterType::Trigger;
}

// Depth first, the object itself excluded, inactive descendants included.
Transform* FindDescendant(const Transform& parent, std::string_view name) {
    // All direct children are compared before any subtree is entered, so a direct child wins over
    // a deeper object of the same name in an earlier sibling.
    for (Transform* child : parent.children()) {
        if (child->gameObject().name == name) return child;
    }
    // Subtrees are then searched in child order: a deep match in the first subtree wins over a
    // shallower one in the second.
    for (Transform* child : parent.children()) {
        if (Transform* found = FindDescendant(*child, name)) return found;
    }
    return nullptr;
}

}  // namespace

// Accepts either the full path or the short state name, by comparing hashes.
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
    // Returns the first problem found, or an empty string when the values are acceptable. An empty
    // controller name is valid and means the animator has none.
    t.Check([](const Animator& animator) -> std::string {
        if (animator.speed < 0.0f) return "speed: must not be negative";
        if (animator.controller.empty()) return {};
        // A detached copy has no runtime to read controllers with: the file is then checked
        // when the animator binds it, which logs the reason.
        if (!animator.attached()) return {};
        // Goes through the service's cache, so a controller that passes here is already loaded
        // when the animator binds it, and a bad file is read and logged once.
        return animator.gameObject().runtime().Get<Animation>().CheckController(
            animator.controller);
    });
}

void Animator::OnEnable() {
    runtime().Get<Animation>().Register(*this);
}

// Looks the service up with TryGet, so disabling still works when it is absent. Unregister only
// leaves a hole in the list, which makes this call possible in the middle of an animation pass.
void Animator::OnDisable() {
    if (Animation* service = runtime().TryGet<Animation>()) service->Unregister(*this);
}

// ---------------------------------------------------------------------------------------------
// Binding.

const AnimatorController* Animator::runtimeController() const {
    EnsureBound();
    return controller_.get();
}

// Binds a controller object directly instead of loading it by name. The name field, boundName_ and
// the flag are set together so that the next EnsureBound sees a match and does not replace the
// object with one from a file. Null leaves the animator without a controller.
void Animator::SetController(std::shared_ptr<const AnimatorController> shared) {
    // Reads the name before the next line moves the pointer away.
    controller = shared ? shared->name : std::string();
    controller_ = std::move(shared);
    boundName_ = controller;
    controllerBound_ = true;
    BindController();
}

// Called first by the methods that read parameters or layers. It compares names, so assigning a
// different name to the controller field takes effect at the next such call.
void Animator::EnsureBound() const {
    // Binding is a cache of the controller named by the field, so it may happen on a read.
    if (controllerBound_ && boundName_ == controller) return;
    // Name and flag are recorded before loading: a controller that fails to load stays null and is
    // not tried again until the field changes.
    auto& self = const_cast<Animator&>(*this);
    self.boundName_ = controller;
    self.controllerBound_ = true;
    self.controller_ =
        controller.empty() ? nullptr : runtime().Get<Animation>().LoadController(controller);
    self.BindController();
}

// Drops everything that was indexed by the old controller and rebuilds it from defaults. The
// warnings are forgotten too, so problems with the new controller are reported afresh.
void Animator::BindController() {
    bonesBound_ = false;
    evaluated_ = false;
    warned_.clear();
    parameters_.clear();
    layers_.clear();
    properties_.clear();
    // With no controller the vectors stay empty, which makes the layer range checks elsewhere fail
    // cleanly.
    if (!controller_) return;
    const AnimatorController& c = *controller_;
    // Entry i belongs to the controller's parameter i; Lookup returns indices that rely on this.
    parameters_.resize(c.parameters.size());
    for (size_t i = 0; i < c.parameters.size(); ++i) {
        parameters_[i].floatValue = c.parameters[i].defaultFloat;
        parameters_[i].intValue = c.parameters[i].defaultInt;
        parameters_[i].boolValue = c.parameters[i].defaultBool;
    }
    layers_.resize(c.layers.size());
    for (size_t i = 0; i < c.layers.size(); ++i) {
        layers_[i].weight = c.layers[i].weight;
        // Each layer begins in its default state at time 0, with no fade.
        EnterState(layers_[i], c.layers[i].defaultState, 0.0f);
    }
    properties_.resize(c.properties.size());
    // Room for the clips of two states, since a fade has a current and a next one: at most 5 clips
    // per state reserves 10.
    scratch_.reserve(c.maxClipsPerState * 2);
    // The curve arrays have one slot per controller parameter, in the same order.
    curveSums_.assign(c.parameters.size(), 0.0f);
    curveWeights_.assign(c.parameters.size(), 0.0f);
    curveValues_.assign(c.parameters.size(), 0.0f);
    curveTouched_.assign(c.parameters.size(), 0);
}

// Marks only the bones for a new search; parameters, layers and playing states are kept. Needed
// after the objects below this one have been replaced or renamed.
void Animator::Rebind() {
    bonesBound_ = false;
}

// Returns parameters and layers to the controller's defaults while keeping the bone binding and
// the warnings already given. Assigning fresh values also clears damping velocities, fades and
// queued plays.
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

// Finds the objects that the controller's clips and the IK chains move. The flag is set first, so
// missing bones do not cause a new search until a Rebind or a controller change.
void Animator::BindBones() {
    bonesBound_ = true;
    bones_.clear();
    if (!controller_) return;
    // Adds a bone and returns its index. A keyed bone gets a slot even when its object is missing,
    // because clips refer to bones by position in boneNames; an unkeyed one that is missing gets
    // no slot and returns -1.
    auto addBone = [&](const std::string& name, bool keyed) -> int {
        Transform* found = FindDescendant(transform(), name);
        if (!found && !keyed) return -1;
        if (!found) {
            // The hash is altered so that a bone's warning key differs from the plain hash of the
            // same name.
            WarnOnce(AnimatorHash(name) ^ 0x5bd1e995,
                     fmt::format("Animator \"{}\" on \"{}\": no bone \"{}\" under the object; its "
                                 "keys are skipped",
                                 controller, gameObject().name, name));
        }
        Bone bone{};
        if (found) {
            bone.object = Ref<GameObject>(found->gameObject());
            bone.transform = found;
            // The pose at the moment of binding becomes the rest pose, so binding again in
            // mid-animation takes the pose of that moment.
            bone.restRotation = found->localRotation();
            bone.restPosition = found->localPosition();
        } else {
            bone.restRotation = IdentityRotation();
            bone.restPosition = Vector3(0.0f);
        }
        bones_.push_back(bone);
        return static_cast<int>(bones_.size() - 1);
    };
    // Keyed bones go in first and in order, so that bones_[i] stands for boneNames[i]. Extra IK
    // bones may only be appended after them.
    for (const std::string& name : controller_->boneNames) addBone(name, true);
    // The IK chains may include bones no clip keys; they are posed at rest before the solve.
    for (int goal = 0; goal < 4; ++goal) {
        for (int joint = 0; joint < 3; ++joint) {
            const std::string name = kIKChains[goal][joint];
            // Reuses the slot of a bone that clips already key, so one object is not posed from
            // two entries.
            auto it = std::find(controller_->boneNames.begin(), controller_->boneNames.end(), name);
            int index = it != controller_->boneNames.end()
                            ? static_cast<int>(it - controller_->boneNames.begin())
                            : -1;
            if (index < 0) {
                // Then tries the extra bones appended so far, which start right after the keyed
                // ones.
                for (size_t b = controller_->boneNames.size(); b < bones_.size(); ++b) {
                    if (bones_[b].object && bones_[b].object->name == name)
                        index = static_cast<int>(b);
                }
            }
            if (index < 0) index = addBone(name, false);
            // A keyed bone without an object has a slot but cannot be solved, so the chain records
            // -1 and SolveIK warns about it.
            if (index >= 0 && !bones_[static_cast<size_t>(index)].object) index = -1;
            ikChains_[goal][joint] = index;
        }
    }
}

void Animator::WarnOnce(int32_t key, std::string_view text) const {
    // Remembered here so that a name looked up every frame is formatted once; the log's own
    // once-key keeps a crowd of animators with the same controller to one line.
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
    // Cleared by BindController, so the memory lasts as long as the binding.
    warned_.push_back(key);
    // The controller's name is part of the key, so the same number under another controller still
    // gets its own line.
    runtime().log.WarningOnce(fmt::format("Animator:{}:{}", controller, key), text);
}

// ---------------------------------------------------------------------------------------------
// Parameters.

int Animator::Lookup(int32_t id, std::string_view name, AnimatorParameterType type) const {
    // Turns a parameter hash into an index, or -1 after a warning. The getters and setters treat
    // -1 as "read 0 or false, write nothing", so a wrong name never stops the game.
    EnsureBound();
    // Callers that pass only a hash have no name to print, so the message shows the number
    // instead.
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
    // Types must match exactly, apart from Bool and Trigger standing in for each other. Reading an
    // Int parameter with GetFloat therefore warns and gives 0, with no conversion.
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
    // Forgets the speed built up by SetFloatDamped, so later damping starts from rest at the new
    // value.
    parameters_[static_cast<size_t>(i)].dampVelocity = 0.0f;
}

// Moves the value part of the way to its target on each call; dampVelocity carries the motion from
// one call to the next, so it is meant to be called every frame.
void Animator::SetFloatDamped(int32_t id, float value, float dampTime, float deltaTime,
                              std::string_view name) {
    const int i = Lookup(id, name, AnimatorParameterType::Float);
    if (i < 0) return;
    ParameterValue& p = parameters_[static_cast<size_t>(i)];
    // Without a damping time the value jumps straight to the target.
    if (dampTime <= 0.0f) {
        p.floatValue = value;
        p.dampVelocity = 0.0f;
    } else if (deltaTime > 0.0f) {
        // Runs only when time has passed; a zero deltaTime leaves both value and velocity as they
        // were.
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

// Sets or clears the trigger's flag; passing false withdraws one that has not been used yet.
void Animator::SetTrigger(int32_t id, bool value, std::string_view name) {
    const int i = Lookup(id, name, AnimatorParameterType::Trigger);
    if (i >= 0) parameters_[static_cast<size_t>(i)].boolValue = value;
}

bool Animator::IsTriggerSet(std::string_view name) const {
    // Works because Lookup lets a trigger be read as a bool.
    return GetBool(name);
}

// Tests for a parameter of whatever type and gives no warning, so it can be used before a getter
// or setter when the parameter is optional.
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
    // -1 without a controller, a value the layer-taking getters answer with defaults.
    return controller_ ? controller_->FindLayer(layerName) : -1;
}

float Animator::GetLayerWeight(int layer) const {
    EnsureBound();
    // Reading an unknown layer quietly gives 0, while SetLayerWeight warns about it.
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return 0.0f;
    return layers_[static_cast<size_t>(layer)].weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
    EnsureBound();
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) {
        // The layer number is part of the key, so each wrong index is reported once.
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
    // A fade of 0 seconds asks for an immediate change.
    QueuePlay(stateHash, layer, normalizedTime, 0.0f);
}

void Animator::CrossFade(std::string_view stateName, float durationSeconds, int layer) {
    // A negative duration is treated as 0, and the new state starts from its beginning.
    QueuePlay(StringToHash(stateName), layer, 0.0f, std::max(0.0f, durationSeconds));
}

// Records a request in the layer's pending fields and leaves the current state alone, so
// GetCurrentStateInfo still describes the old state right after this returns. A later request for
// the same layer overwrites one still pending.
void Animator::QueuePlay(int32_t stateHash, int layer, float normalizedTime, float fadeSeconds) {
    EnsureBound();
    if (controller_) {
        const int count = static_cast<int>(layers_.size());
        // A negative layer searches all layers: with 3 layers, -1 gives 0 to 2. An index past the
        // end, such as 2 with 2 layers, gives first 2 and last 1, so the loop is skipped and the
        // warning is reached.
        const int first = layer < 0 ? 0 : layer;
        const int last = layer < 0 ? count - 1 : std::min(layer, count - 1);
        for (int l = first; l <= last; ++l) {
            const int state = controller_->FindState(l, stateHash);
            if (state < 0) continue;
            LayerPlayback& playback = layers_[static_cast<size_t>(l)];
            playback.pendingState = state;
            playback.pendingTime = normalizedTime;
            playback.pendingFade = fadeSeconds;
            // The first layer that has the state takes the request; layers after it are not
            // touched.
            return;
        }
    }
    WarnOnce(stateHash, fmt::format("Animator \"{}\" on \"{}\": no state #{} to play", controller,
                                    gameObject().name, stateHash));
}

// Takes the loop flag from the first clip reached by following first children, so a blend is
// judged by its first motion. A state with no motion does not loop. Each blend node must have at
// least one child.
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
    // Also covers an animator without a controller, whose layer list is empty, so controller_ can
    // be used below.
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
    // next has meaning only during a fade; otherwise the default-constructed info is returned.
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

// Puts the layer straight into a state and ends a running fade. The pending request fields are
// left alone.
void Animator::EnterState(LayerPlayback& layer, int state, float normalizedTime) {
    layer.current.state = state;
    layer.current.normalizedTime = normalizedTime;
    // Equal to the current time, so the jump itself does not count as time played.
    layer.current.previousNormalizedTime = normalizedTime;
    layer.fading = false;
    layer.fadeElapsed = 0.0f;
}

// Length in seconds of a clip or blend at the present parameter values. Thresholds are expected in
// ascending order.
float Animator::MotionLength(int node) const {
    // A state without a motion counts as one second long.
    if (node < 0) return 1.0f;
    const MotionNode& motion = controller_->motions[static_cast<size_t>(node)];
    if (motion.clip >= 0) return controller_->clips[static_cast<size_t>(motion.clip)].length;
    // A blend lasts the weighted length of the motions it mixes.
    const ParameterValue& p = parameters_[static_cast<size_t>(motion.blendParameter)];
    // Int and float values are stored separately, so the parameter's type decides which one drives
    // the blend.
    const bool isInt = controller_->parameters[static_cast<size_t>(motion.blendParameter)].type ==
                       AnimatorParameterType::Int;
    const float value = isInt ? static_cast<float>(p.intValue) : p.floatValue;
    const auto& children = motion.children;
    // Outside the threshold range the nearest end motion counts alone, with no extrapolation.
    if (value <= children.front().threshold) return MotionLength(children.front().node);
    if (value >= children.back().threshold) return MotionLength(children.back().node);
    for (size_t i = 1; i < children.size(); ++i) {
        if (value <= children[i].threshold) {
            // Thresholds 0 and 2 with lengths 1.0 and 0.5 s and a value of 0.5 give t = 0.25 and
            // 0.875 s. The earlier comparisons ensure the value is above the previous threshold,
            // so the divisor is positive even when thresholds repeat.
            const float t = (value - children[i - 1].threshold) /
                            (children[i].threshold - children[i - 1].threshold);
            return MotionLength(children[i - 1].node) * (1.0f - t) +
                   MotionLength(children[i].node) * t;
        }
    }
    // Reached only when every comparison fails, as with a NaN value.
    return MotionLength(children.back().node);
}

// ---------------------------------------------------------------------------------------------
// Inverse kinematics.

void Animator::SetIKPosition(AvatarIKGoal goal, const Vector3& position) {
    // The position has an effect only while the goal's weight is above 0.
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

// Solves each goal independently, so a chain with missing bones is skipped and the rest still run.
void Animator::SolveIK() {
    for (int goal = 0; goal < 4; ++goal) {
        // Tested before the bones, so a character lacking an unused chain gives no warning.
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

// Moves the end joint towards the goal in two rotations: the middle joint sets the distance, then
// the upper joint sets the direction. This relies on the middle object being below the upper one
// and the end below the middle.
void Animator::SolveTwoBone(int upper, int middle, int end, const IKGoalState& goal) {
    GameObject* upperObject = bones_[static_cast<size_t>(upper)].object.get();
    GameObject* middleObject = bones_[static_cast<size_t>(middle)].object.get();
    GameObject* endObject = bones_[static_cast<size_t>(end)].object.get();
    // The objects are fetched again for each solve, since one may have been destroyed after
    // binding.
    if (!upperObject || !middleObject || !endObject) return;
    Transform& a = upperObject->transform();
    Transform& b = middleObject->transform();
    Transform& c = endObject->transform();

    const Vector3 pa = a.position();
    const Vector3 pb = b.position();
    const Vector3 pc = c.position();
    // The weight scales the target instead of the angles: an end joint at height 0 with a goal at
    // 0.2 and weight 0.5 aims for 0.1.
    const Vector3 target = pc + (goal.position - pc) * goal.weight;
    // Lengths come from the current pose and limit the reach: bones of 0.4 and 0.3 allow 0.1001 to
    // 0.6999. A target farther away is pointed at with an almost straight limb.
    const float upperLength = glm::length(pb - pa);
    const float lowerLength = glm::length(pc - pb);
    // A bone of no length would mean a division by zero below.
    if (upperLength < 1e-5f || lowerLength < 1e-5f) return;

    // Bend the middle joint so that the chain spans the distance to the target.
    const float reach =
        Clamp(glm::length(target - pa), std::fabs(upperLength - lowerLength) + 1e-4f,
              upperLength + lowerLength - 1e-4f);
    const Vector3 toUpper = pa - pb;
    const Vector3 toEnd = pc - pb;
    // Law of cosines for the angle at the middle joint: lengths 0.4 and 0.3 with reach 0.5 give
    // (0.16 + 0.09 - 0.25) / 0.24 = 0, a right angle.
    const float cosWanted =
        Clamp((upperLength * upperLength + lowerLength * lowerLength - reach * reach) /
                  (2.0f * upperLength * lowerLength),
              -1.0f, 1.0f);
    const float wanted = std::acos(cosWanted);
    // Clamped because rounding can push the cosine slightly past 1, where acos gives NaN.
    const float current =
        std::acos(Clamp(glm::dot(toUpper, toEnd) / (upperLength * lowerLength), -1.0f, 1.0f));
    // Turning about this normal keeps the limb bending in the plane it already bends in, and a
    // positive angle opens the joint.
    Vector3 axis = glm::cross(toUpper, toEnd);
    // A straight limb has no such plane, so the upper joint's forward direction supplies one, and
    // its right axis serves if that is parallel too.
    if (glm::dot(axis, axis) < 1e-10f) axis = glm::cross(toUpper, a.rotation() * vec3::forward);
    if (glm::dot(axis, axis) < 1e-10f) axis = a.rotation() * vec3::right;
    axis = glm::normalize(axis);
    // The turn is applied on the left because the axis was computed from positions, not in the
    // joint's own frame.
    b.SetRotation(glm::normalize(glm::angleAxis(wanted - current, axis) * b.rotation()));

    // Then swing the whole chain at the upper joint onto the target.
    const Vector3 reached = c.position() - pa;
    // The end position was read again after the bend, while pa still holds because the upper joint
    // has not moved.
    const Vector3 wantedDirection = target - pa;
    // With either direction close to zero length there is nothing to aim along, so only the bend
    // is kept.
    if (glm::dot(reached, reached) < 1e-10f || glm::dot(wantedDirection, wantedDirection) < 1e-10f)
        return;
    // The bend already matched the distance, so aligning the directions puts the end joint on a
    // target within reach.
    a.SetRotation(glm::normalize(FromToRotation(reached, wantedDirection) * a.rotation()));
}

}  // namespace engine
