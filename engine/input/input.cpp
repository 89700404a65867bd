/*
 * Turns one sampled InputFrame per game frame into the state that buttons, pad axes and named axes
 * are read from. OnFrameStart carries held state into a new frame, lets the current source fill
 * it, derives the edges, and then updates the mouse touch and the smoothed key axes; the getters
 * read what it left behind. A named axis adds up keys or mouse motion with pad, scripted and
 * virtual values. The source may be a window, a script or a replay, and all of them are installed
 * through SetSource.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/runtime.h"
#include "engine/input/scripted_input.h"
#include "engine/input/window_input.h"

namespace engine {
namespace {

AxisSettings KeyAxis(std::string name, std::vector<Key> negative, std::vector<Key> positive,
                     std::vector<PadAxisBinding> pad) {
    AxisSettings axis;
    axis.name = std::move(name);
    axis.negativeKeys = std::move(negative);
    axis.positiveKeys = std::move(positive);
    axis.padAxes = std::move(pad);
    return axis;
}

// `mouseAxis` indexes the frame's mouseDelta. With no keys bound, UpdateAxes passes over such an
// axis.
AxisSettings MouseAxis(std::string name, int mouseAxis) {
    AxisSettings axis;
    axis.name = std::move(name);
    axis.mouseAxis = mouseAxis;
    axis.gravity = 0.0f;
    axis.sensitivity = 1.0f;
    return axis;
}

// 0 inside the dead zone, then rising linearly to +-1 at full travel.
float OutsideDeadZone(float value, float deadZone) {
    const float magnitude = std::abs(value);
    if (magnitude <= deadZone) return 0.0f;
    // Measuring from the edge of the dead zone avoids a jump there: with a dead zone of 0.2, 0.6
    // gives (0.6 - 0.2) / 0.8 = 0.5, and -0.6 gives -0.5.
    const float scaled = std::min(1.0f, (magnitude - deadZone) / (1.0f - deadZone));
    return value < 0.0f ? -scaled : scaled;
}

}  // namespace

Input::Input(Runtime& runtime) : runtime_(runtime) {
    // The left stick walks and steers; the game may bind other pad axes (the pedals).
    axes_.push_back(
        {KeyAxis("Horizontal", {Key::A, Key::Left}, {Key::D, Key::Right}, {{PadAxis::LeftX}})});
    axes_.push_back(
        {KeyAxis("Vertical", {Key::S, Key::Down}, {Key::W, Key::Up}, {{PadAxis::LeftY}})});
    axes_.push_back({MouseAxis("Mouse X", 0)});
    axes_.push_back({MouseAxis("Mouse Y", 1)});
}

Input::~Input() = default;

// A button outside 0..7 reads as not pressed; the range check comes first because shifting by a
// negative count is undefined.
static bool ButtonBit(uint8_t bits, int button) {
    return button >= 0 && button < 8 && (bits >> button) & 1;
}
bool Input::GetMouseButton(MouseButton button) const {
    return ButtonBit(frame_.mouseHeld, static_cast<int>(button));
}
bool Input::GetMouseButtonDown(MouseButton button) const {
    return ButtonBit(frame_.mouseDown, static_cast<int>(button));
}
bool Input::GetMouseButtonUp(MouseButton button) const {
    return ButtonBit(frame_.mouseUp, static_cast<int>(button));
}

float Input::GetPadAxis(PadAxis axis) const {
    const float raw = frame_.padAxes[static_cast<size_t>(axis)];
    const bool trigger = axis == PadAxis::LeftTrigger || axis == PadAxis::RightTrigger;
    // The dead zone is applied on reading, so frame_ and recordings keep the raw travel.
    return OutsideDeadZone(raw, trigger ? kTriggerDeadZone : kStickDeadZone);
}

// Bindings add up, so opposite scales make one axis of two: values of 0.75 at scale 1 and 0.25 at
// scale -1 give 0.5. The sum is not clamped here.
float Input::PadValue(const AxisSettings& settings) const {
    float value = 0.0f;
    for (const PadAxisBinding& binding : settings.padAxes)
        value += GetPadAxis(binding.axis) * binding.scale;
    return value;
}

const Input::AxisState* Input::FindAxis(std::string_view name) const {
    for (const AxisState& axis : axes_) {
        if (axis.settings.name == name) return &axis;
    }
    return nullptr;
}

Input::AxisState* Input::FindAxis(std::string_view name) {
    // as_const picks the const overload; without it this would call itself forever. Casting const
    // away is allowed because this object is not const here.
    return const_cast<AxisState*>(std::as_const(*this).FindAxis(name));
}

bool Input::HasAxis(std::string_view name) const {
    return FindAxis(name) != nullptr;
}

void Input::AddAxis(AxisSettings settings) {
    if (AxisState* existing = FindAxis(settings.name)) {
        // Only the settings are replaced; the axis keeps its smoothed key value and its virtual
        // value. Replacing instead of appending also keeps names unique, which matters because
        // FindAxis stops at the first match.
        existing->settings = std::move(settings);
        return;
    }
    axes_.push_back({std::move(settings)});
}

// Lets pad bindings or a virtual value be set for a name nobody has added yet. A later AddAxis of
// that name replaces the pad bindings but keeps the virtual value.
Input::AxisState& Input::FindOrAddAxis(std::string_view name) {
    if (AxisState* axis = FindAxis(name)) return *axis;
    AxisSettings settings;
    settings.name = std::string(name);
    axes_.push_back({std::move(settings)});
    return axes_.back();
}

void Input::SetPadAxes(std::string_view name, std::vector<PadAxisBinding> bindings) {
    FindOrAddAxis(name).settings.padAxes = std::move(bindings);
}

void Input::SetVirtualAxis(std::string_view name, float value) {
    // OnFrameStart does not reset this, so the value stays in force until it is set again.
    FindOrAddAxis(name).virtualValue = value;
}

static float ScriptedValue(const InputFrame& frame, std::string_view name) {
    for (const auto& [axis, value] : frame.axisValues) {
        if (axis == name) return value;
    }
    return 0.0f;
}

float Input::GetAxis(std::string_view name) const {
    const AxisState* axis = FindAxis(name);
    if (!axis) {
        runtime_.log.WarningOnce(std::string("input.axis.") + std::string(name),
                                 fmt::format("Input: unknown axis \"{}\"", name));
        return 0.0f;
    }
    float fed = axis->virtualValue + ScriptedValue(frame_, name);
    // Only a pad that is pushed adds anything, so play without one reads as it always has.
    if (const float pad = PadValue(axis->settings); pad != 0.0f) fed += pad;
    if (axis->settings.mouseAxis >= 0) {
        // Mouse motion is a distance per frame, not a position between two ends, so it is not
        // clamped and may exceed 1.
        const float motion =
            frame_.mouseDelta[axis->settings.mouseAxis] * axis->settings.mouseSensitivity;
        return motion + fed;
    }
    // Clamped after adding: a key at 1 with a stick at 0.5 reads 1, while a key at -1 with the
    // same stick reads -0.5.
    return Clamp(axis->keyValue + fed, -1.0f, 1.0f);
}

// Differs from GetAxis only in using keyRaw, which jumps straight to -1, 0 or 1, where keyValue
// moves there over several frames.
float Input::GetAxisRaw(std::string_view name) const {
    const AxisState* axis = FindAxis(name);
    if (!axis) return GetAxis(name);  // warns once
    float fed = axis->virtualValue + ScriptedValue(frame_, name);
    if (const float pad = PadValue(axis->settings); pad != 0.0f) fed += pad;
    if (axis->settings.mouseAxis >= 0) {
        return frame_.mouseDelta[axis->settings.mouseAxis] * axis->settings.mouseSensitivity + fed;
    }
    return Clamp(axis->keyRaw + fed, -1.0f, 1.0f);
}

void Input::UpdateAxes(float deltaTime) {
    for (AxisState& axis : axes_) {
        const AxisSettings& s = axis.settings;
        if (s.negativeKeys.empty() && s.positiveKeys.empty()) continue;
        bool negative = false, positive = false;
        for (Key key : s.negativeKeys) negative = negative || frame_.keysHeld.has(key);
        for (Key key : s.positiveKeys) positive = positive || frame_.keysHeld.has(key);
        // Opposite keys held together cancel to 0, so the axis then falls back by gravity as if
        // both were released.
        const float target = (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f);
        axis.keyRaw = target;
        if (target == 0.0f) {
            // Gravity and sensitivity are rates per second: a gravity of 3 over a 0.1 s frame
            // moves the value by up to 0.3.
            axis.keyValue = MoveTowards(axis.keyValue, 0.0f, s.gravity * deltaTime);
        } else {
            // Reversing direction starts from the centre, so a turn answers at once.
            if (s.snap && axis.keyValue * target < 0.0f) axis.keyValue = 0.0f;
            axis.keyValue = MoveTowards(axis.keyValue, target, s.sensitivity * deltaTime);
        }
    }
}

// Makes a frame complete and consistent: key and button edges follow from the held state
// (plus presses the source saw within the frame), axis values are sorted.
void Input::Normalize(InputFrame& next, const InputFrame& previous) const {
    // Or-ing keeps the edges the source set itself, so a key tapped between two samples still
    // counts as pressed although it is held in neither frame.
    next.keysDown |= next.keysHeld - previous.keysHeld;
    next.keysUp |= previous.keysHeld - next.keysHeld;
    next.padDown |= next.padHeld - previous.padHeld;
    next.padUp |= previous.padHeld - next.padHeld;
    // Example: previous 0b011 and held 0b110 add 0b100 to mouseDown and, below, 0b001 to mouseUp.
    // The cast narrows the int that ~ and & produce.
    next.mouseDown |= static_cast<uint8_t>(next.mouseHeld & ~previous.mouseHeld);
    next.mouseUp |= static_cast<uint8_t>(previous.mouseHeld & ~next.mouseHeld);
    std::sort(next.axisValues.begin(), next.axisValues.end());
}

namespace {

// Hands out one recorded frame per Sample, whatever the time step. Recorded edges survive, since
// Normalize only adds to them.
class ReplaySource : public InputSource {
public:
    explicit ReplaySource(std::vector<InputFrame> frames) : frames_(std::move(frames)) {}
    void Sample(InputFrame& frame, float) override {
        if (next_ < frames_.size()) {
            frame = frames_[next_++];
            return;
        }
        // After the recording: nothing held, nothing touched, the last screen kept.
        const int width = frame.screenWidth, height = frame.screenHeight;
        // The frame arrives with the last held state carried over by OnFrameStart; without this
        // reset, keys held at the end of the recording would stay held.
        frame = InputFrame{};
        frame.screenWidth = width;
        frame.screenHeight = height;
    }
    // True as soon as the last frame has been handed out, so already while that frame is being
    // played.
    bool finished() const { return next_ >= frames_.size(); }

private:
    std::vector<InputFrame> frames_;
    size_t next_ = 0;
};

}  // namespace

void Input::UpdateMouseTouch(const InputFrame& previous) {
    const int left = static_cast<int>(MouseButton::Left);
    const Vector2 position = frame_.mousePosition;
    if (ButtonBit(frame_.mouseDown, left)) {
        // A new touch has no earlier position to move from, so its delta is zero even if the mouse
        // moved this frame.
        mouseTouch_ = Touch{kMouseFinger, position, Vector2(0.0f), TouchPhase::Began};
        return;
    }
    const Vector2 delta = position - previous.mousePosition;
    if (ButtonBit(frame_.mouseUp, left)) {
        mouseTouch_ = Touch{kMouseFinger, position, delta, TouchPhase::Ended};
    } else if (ButtonBit(frame_.mouseHeld, left)) {
        const TouchPhase phase =
            delta == Vector2(0.0f) ? TouchPhase::Stationary : TouchPhase::Moved;
        mouseTouch_ = Touch{kMouseFinger, position, delta, phase};
    } else {
        // Reached on the frame after the release, so Ended is seen for one frame.
        mouseTouch_.reset();
    }
}

void Input::OnFrameStart() {
    // Unscaled time keeps the key axes moving while the game's time scale is zero.
    const float dt = runtime_.time.unscaledDeltaTime;
    // Only lasting state is copied below. Edges, mouse motion and scripted axis values start
    // afresh, so they do not repeat on the next frame.
    InputFrame next;
    next.screenWidth = frame_.screenWidth;
    next.screenHeight = frame_.screenHeight;
    next.keysHeld = frame_.keysHeld;
    next.mouseHeld = frame_.mouseHeld;
    next.padHeld = frame_.padHeld;
    next.padAxes = frame_.padAxes;
    next.mousePosition = frame_.mousePosition;
    next.acceleration = frame_.acceleration;
    // Sources fill what they know; a frame they leave alone keeps held state and position.
    const InputFrame previous = frame_;
    if (source_) {
        source_->Sample(next, dt);
    } else {
        // With no source, the carried state is dropped; Normalize then reports a release for
        // whatever was still held.
        next.keysHeld.clear();
        next.mouseHeld = 0;
        next.padHeld.clear();
        next.padAxes = {};
    }
    next.deltaTime = dt;
    Normalize(next, previous);

    frame_ = std::move(next);
    // Both updates read frame_, so they must follow the move above; the touch also needs the
    // previous position for its delta.
    UpdateMouseTouch(previous);
    UpdateAxes(dt);
    // Recorded after Normalize, so each stored frame is complete with its edges.
    if (recording_) recorded_.push_back(frame_);
}

WindowInput& Input::window() {
    if (!window_) {
        auto source = std::make_unique<WindowInput>();
        WindowInput* window = source.get();
        SetSource(std::move(source));
        // Must follow SetSource, which clears window_.
        window_ = window;
    }
    return *window_;
}

// Replaces the current source. The returned reference is valid until the next SetSource, because
// source_ owns the script.
ScriptedInput& Input::UseScript() {
    auto script = std::make_unique<ScriptedInput>();
    ScriptedInput& ref = *script;
    SetSource(std::move(script));
    return ref;
}

void Input::SetSource(std::unique_ptr<InputSource> source) {
    // window_ merely points at the object source_ owns, which the next line destroys; clearing it
    // makes window() build a new one.
    window_ = nullptr;
    source_ = std::move(source);
}

void Input::StartRecording() {
    recorded_.clear();
    recording_ = true;
}

std::vector<InputFrame> Input::StopRecording() {
    recording_ = false;
    return std::move(recorded_);
}

void Input::Replay(std::vector<InputFrame> frames) {
    SetSource(std::make_unique<ReplaySource>(std::move(frames)));
}

bool Input::replayFinished() const {
    const auto* replay = dynamic_cast<const ReplaySource*>(source_.get());
    // Also true when the current source is not a replay or there is none, so a loop waiting on
    // this ends.
    return !replay || replay->finished();
}

}  // namespace engine
