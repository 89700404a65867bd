/*
 * Turns what the current source delivers into one consistent snapshot per frame and answers
 * queries from it. OnFrameStart seeds a new frame with the held state of the last one, lets the
 * source sample into it, derives key and button edges, may turn the left button into a touch, and
 * then makes the result frame_. Key axes are advanced from that new snapshot, and the finished
 * frame is stored while recording. The getters read frame_ and axes_, so they do not ask the
 * source again. A replay is just another source, one that hands back recorded frames.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <cmath>

#include "engine/core/runtime.h"
#include "engine/input/scripted_input.h"
#include "engine/input/window_input.h"

namespace engine {
namespace {

// The list must already be sorted, which Normalize ensures for the key lists; on an unsorted one
// the search could miss a held key.
bool Contains(const std::vector<std::string>& sorted, std::string_view name) {
    return std::binary_search(sorted.begin(), sorted.end(), name, std::less<>());
}

void SortUnique(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

// Names in `a` missing from `b`, both sorted, appended to `out`.
void AppendDifference(const std::vector<std::string>& a, const std::vector<std::string>& b,
                      std::vector<std::string>& out) {
    // Appending can leave `out` unsorted and with repeats, which is why Normalize runs SortUnique
    // on it afterwards.
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
}

AxisSettings KeyAxis(std::string name, std::vector<std::string> negative,
                     std::vector<std::string> positive) {
    AxisSettings axis;
    axis.name = std::move(name);
    axis.negativeKeys = std::move(negative);
    axis.positiveKeys = std::move(positive);
    return axis;
}

AxisSettings MouseAxis(std::string name, int mouseAxis) {
    AxisSettings axis;
    axis.name = std::move(name);
    axis.mouseAxis = mouseAxis;
    axis.gravity = 0.0f;
    axis.sensitivity = 1.0f;
    return axis;
}

}  // namespace

bool Input::IsKeyName(std::string_view name) {
    if (name.size() == 1) {
        const char c = name[0];
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    }
    // Function keys: "f12" gives 1, then 1 * 10 + 2 = 12 and passes, while "f0" and "f13" fall
    // outside 1..12. A lone "f" was already taken as a letter above.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        int number = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9') return false;
            number = number * 10 + (c - '0');
        }
        return number >= 1 && number <= 12;
    }
    static constexpr std::string_view kNamed[] = {
        "space",       "escape",    "return",     "backspace", "tab",       "left shift",
        "right shift", "left ctrl", "right ctrl", "left alt",  "right alt", "up",
        "down",        "left",      "right",      "delete",    "insert",    "home",
        "end",         "page up",   "page down",  "enter"};
    return std::find(std::begin(kNamed), std::end(kNamed), name) != std::end(kNamed);
}

Input::Input(Runtime& runtime) : runtime_(runtime) {
    axes_.push_back({KeyAxis("Horizontal", {"a", "left"}, {"d", "right"})});
    axes_.push_back({KeyAxis("Vertical", {"s", "down"}, {"w", "up"})});
    axes_.push_back({MouseAxis("Mouse X", 0)});
    axes_.push_back({MouseAxis("Mouse Y", 1)});
}

Input::~Input() = default;

bool Input::KnownKey(std::string_view name) const {
    if (IsKeyName(name)) return true;
    runtime_.log.WarningOnce(std::string("input.key.") + std::string(name),
                             fmt::format("Input: unknown key name \"{}\"", name));
    return false;
}

bool Input::GetKey(std::string_view name) const {
    return KnownKey(name) && Contains(frame_.keysHeld, name);
}
bool Input::GetKeyDown(std::string_view name) const {
    return KnownKey(name) && Contains(frame_.keysDown, name);
}
bool Input::GetKeyUp(std::string_view name) const {
    return KnownKey(name) && Contains(frame_.keysUp, name);
}

// The range check comes before the shift, since shifting by a negative count is undefined. With
// bits 5 (binary 101), buttons 0 and 2 are set and button 1 is not.
static bool ButtonBit(uint8_t bits, int button) {
    return button >= 0 && button < 8 && (bits >> button) & 1;
}
bool Input::GetMouseButton(int button) const {
    return ButtonBit(frame_.mouseHeld, button);
}
bool Input::GetMouseButtonDown(int button) const {
    return ButtonBit(frame_.mouseDown, button);
}
bool Input::GetMouseButtonUp(int button) const {
    return ButtonBit(frame_.mouseUp, button);
}

const Input::AxisState* Input::FindAxis(std::string_view name) const {
    for (const AxisState& axis : axes_) {
        if (axis.settings.name == name) return &axis;
    }
    return nullptr;
}

Input::AxisState* Input::FindAxis(std::string_view name) {
    return const_cast<AxisState*>(std::as_const(*this).FindAxis(name));
}

bool Input::HasAxis(std::string_view name) const {
    return FindAxis(name) != nullptr;
}

void Input::AddAxis(AxisSettings settings) {
    if (AxisState* existing = FindAxis(settings.name)) {
        // Only the settings are replaced: the key value reached so far and the fed virtual value
        // carry over.
        existing->settings = std::move(settings);
        return;
    }
    axes_.push_back({std::move(settings)});
}

void Input::SetVirtualAxis(std::string_view name, float value) {
    AxisState* axis = FindAxis(name);
    if (!axis) {
        AxisSettings settings;
        settings.name = std::string(name);
        axes_.push_back({std::move(settings)});
        axis = &axes_.back();
    }
    // Stored with the axis and not in the frame, so it outlasts frame changes and is not part of a
    // recording.
    axis->virtualValue = value;
}

static float ScriptedValue(const InputFrame& frame, std::string_view name) {
    for (const auto& [axis, value] : frame.axisValues) {
        if (axis == name) return value;
    }
    return 0.0f;
}

// Key progress and fed values are summed before the limit: keys at 0.8 plus a fed 0.5 give 1.0,
// not 1.3. Mouse axes skip the limit, so 30 px at 0.1 per px reads as 3.0.
float Input::GetAxis(std::string_view name) const {
    const AxisState* axis = FindAxis(name);
    if (!axis) {
        runtime_.log.WarningOnce(std::string("input.axis.") + std::string(name),
                                 fmt::format("Input: unknown axis \"{}\"", name));
        return 0.0f;
    }
    const float fed = axis->virtualValue + ScriptedValue(frame_, name);
    if (axis->settings.mouseAxis >= 0) {
        const float motion =
            frame_.mouseDelta[axis->settings.mouseAxis] * axis->settings.mouseSensitivity;
        return motion + fed;
    }
    return Clamp(axis->keyValue + fed, -1.0f, 1.0f);
}

float Input::GetAxisRaw(std::string_view name) const {
    const AxisState* axis = FindAxis(name);
    if (!axis) return GetAxis(name);  // warns once
    const float fed = axis->virtualValue + ScriptedValue(frame_, name);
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
        for (const std::string& key : s.negativeKeys)
            negative = negative || Contains(frame_.keysHeld, key);
        for (const std::string& key : s.positiveKeys)
            positive = positive || Contains(frame_.keysHeld, key);
        // Opposite keys held together cancel to 0, and the axis then falls back as if both were
        // released.
        const float target = (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f);
        axis.keyRaw = target;
        if (target == 0.0f) {
            axis.keyValue = MoveTowards(axis.keyValue, 0.0f, s.gravity * deltaTime);
        } else {
            // Reversing direction starts from the centre, so a turn answers at once.
            if (s.snap && axis.keyValue * target < 0.0f) axis.keyValue = 0.0f;
            // With sensitivity 3 and a 0.1 s frame, a reversal from 0.6 towards -1 is first put at
            // 0 and ends the frame at -0.3; without snap it would get no further than 0.3.
            axis.keyValue = MoveTowards(axis.keyValue, target, s.sensitivity * deltaTime);
        }
    }
}

// Makes a frame complete and consistent: key and button edges follow from the held state
// (plus presses the source saw within the frame), names are sorted.
void Input::Normalize(InputFrame& next, const InputFrame& previous) const {
    // set_difference needs sorted inputs; `previous` went through here in its own turn or is the
    // empty first frame. For previous {a, w} and next {s, w}, keysDown gains s and keysUp gains a.
    // Edges reported by the source stay in, so a key tapped within one frame is kept although the
    // held lists do not change.
    SortUnique(next.keysHeld);
    SortUnique(next.keysDown);
    SortUnique(next.keysUp);
    AppendDifference(next.keysHeld, previous.keysHeld, next.keysDown);
    AppendDifference(previous.keysHeld, next.keysHeld, next.keysUp);
    SortUnique(next.keysDown);
    SortUnique(next.keysUp);
    next.mouseDown |= static_cast<uint8_t>(next.mouseHeld & ~previous.mouseHeld);
    next.mouseUp |= static_cast<uint8_t>(previous.mouseHeld & ~next.mouseHeld);
    std::sort(next.axisValues.begin(), next.axisValues.end());
}

namespace {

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
        frame = InputFrame{};
        frame.screenWidth = width;
        frame.screenHeight = height;
    }
    bool finished() const { return next_ >= frames_.size(); }

private:
    std::vector<InputFrame> frames_;
    size_t next_ = 0;
};

}  // namespace

// The left button as finger 0 while the source reports no real finger.
void Input::AddMouseTouch(InputFrame& next) {
    const bool held = ButtonBit(next.mouseHeld, 0);
    if (!next.touches.empty()) {
        mouseTouchId_ = -1;
        return;
    }
    if (mouseTouchId_ < 0) {
        // A click that went down and up within one frame has no held bit, so the down edge starts
        // a touch as well; the next frame ends it if the button is still up.
        if (!held && !ButtonBit(next.mouseDown, 0)) return;
        mouseTouchId_ = 0;
        lastMouseTouch_ = next.mousePosition;
        next.touches.push_back({0, next.mousePosition, Vector2(0.0f), TouchPhase::Began});
        return;
    }
    const Vector2 delta = next.mousePosition - lastMouseTouch_;
    TouchPhase phase = delta == Vector2(0.0f) ? TouchPhase::Stationary : TouchPhase::Moved;
    if (!held) {
        phase = TouchPhase::Ended;
        mouseTouchId_ = -1;
    }
    next.touches.push_back({0, next.mousePosition, delta, phase});
    lastMouseTouch_ = next.mousePosition;
}

void Input::OnFrameStart() {
    const float dt = runtime_.time.unscaledDeltaTime;
    InputFrame next;
    next.screenWidth = frame_.screenWidth;
    next.screenHeight = frame_.screenHeight;
    next.keysHeld = frame_.keysHeld;
    next.mouseHeld = frame_.mouseHeld;
    next.mousePosition = frame_.mousePosition;
    next.acceleration = frame_.acceleration;
    // Sources fill what they know; a frame they leave alone keeps held state and position.
    const InputFrame previous = frame_;
    if (source_) {
        source_->Sample(next, dt);
    } else {
        // Without a source, held input is dropped, and Normalize turns that into up edges for
        // whatever was still held.
        next.keysHeld.clear();
        next.mouseHeld = 0;
    }
    // Set after sampling, because a replayed frame brings along the duration of the recorded run.
    next.deltaTime = dt;
    // Has to run before AddMouseTouch, which can start a touch from the mouseDown edge derived
    // here.
    Normalize(next, previous);

    // A replayed frame already holds the touches made from the mouse when it was recorded.
    const bool replaying = dynamic_cast<const ReplaySource*>(source_.get()) != nullptr;
    if (mouseAsTouch && !replaying) AddMouseTouch(next);

    // This comes before UpdateAxes, which reads the held keys from frame_. Recording comes last,
    // so that stored frames contain the edges and the touches made from the mouse.
    frame_ = std::move(next);
    UpdateAxes(dt);
    if (recording_) recorded_.push_back(frame_);
}

WindowInput& Input::window() {
    if (!window_) {
        auto source = std::make_unique<WindowInput>();
        WindowInput* window = source.get();
        // SetSource clears window_, so the raw pointer is taken before ownership moves and stored
        // afterwards. A script or replay in use is destroyed here.
        SetSource(std::move(source));
        window_ = window;
    }
    return *window_;
}

ScriptedInput& Input::UseScript() {
    auto script = std::make_unique<ScriptedInput>();
    ScriptedInput& ref = *script;
    SetSource(std::move(script));
    return ref;
}

// Destroys the previous source, so references from window() or UseScript() must not be used after
// this. Clearing window_ makes the next window() call build a new source instead of returning a
// dangling pointer.
void Input::SetSource(std::unique_ptr<InputSource> source) {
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

// Also true when the source is not a replay at all, so waiting for the end does not hang without
// one.
bool Input::replayFinished() const {
    const auto* replay = dynamic_cast<const ReplaySource*>(source_.get());
    return !replay || replay->finished();
}

}  // namespace engine
