#pragma once
// Input: touches, keys, mouse, accelerometer and the virtual axes, sampled once per frame
// (at the start of the frame, before any fixed step) from one source: the window, a script
// or a recorded run. Everything read during a frame is that frame's snapshot.
//
// Screen positions are in pixels with the origin at the bottom-left corner (y grows up).
// Keys, mouse buttons and gamepad controls are enums (engine/input/keys.h); their names are
// for files only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/service.h"
#include "engine/input/keys.h"

namespace engine {

class Runtime;
class ScriptedInput;
class WindowInput;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position{0.0f};       // [Units: px] from the bottom-left corner
    Vector2 deltaPosition{0.0f};  // [Units: px] since the previous frame
    TouchPhase phase = TouchPhase::Began;
    friend bool operator==(const Touch&, const Touch&) = default;
};

// The whole raw input of one frame. Sources fill it; recording stores it; replay feeds it
// back, so a replayed run sees exactly the input of the recorded one.
struct InputFrame {
    float deltaTime = 0.0f;  // [Units: s] the frame's unscaled duration, for replay tools
    int screenWidth = 1280;  // [Units: px]
    int screenHeight = 720;
    std::vector<Touch> touches;
    KeySet keysHeld;
    KeySet keysDown;              // went down this frame
    KeySet keysUp;                // went up this frame
    Vector2 mousePosition{0.0f};  // [Units: px]
    Vector2 mouseDelta{0.0f};     // [Units: px] motion this frame (relative while locked)
    uint8_t mouseHeld = 0;        // bit b: mouse button b (0 left, 1 right, 2 middle)
    uint8_t mouseDown = 0;
    uint8_t mouseUp = 0;
    Vector3 acceleration{0.0f, 0.0f, -1.0f};  // [Units: g] device lying flat, screen up
    // The game controller (the first one plugged in): buttons and raw axes, as the device
    // reports them (dead zones are applied when they are read).
    PadButtonSet padHeld;
    PadButtonSet padDown;
    PadButtonSet padUp;
    std::array<float, kPadAxisCount> padAxes{};
    // Values fed to virtual axes by a script (a joystick feeds its axes through the Ui).
    std::vector<std::pair<std::string, float>> axisValues;  // sorted by name
    friend bool operator==(const InputFrame&, const InputFrame&) = default;
};

// Where a frame's input comes from.
class InputSource {
public:
    virtual ~InputSource() = default;
    // Fills `frame` (which holds the previous frame's screen size and key and button state)
    // for a frame that lasts `deltaTime` seconds.
    virtual void Sample(InputFrame& frame, float deltaTime) = 0;
};

// A gamepad axis feeding a virtual axis, times `scale` (after the pad's dead zone).
struct PadAxisBinding {
    PadAxis axis = PadAxis::LeftX;
    float scale = 1.0f;
    friend bool operator==(const PadAxisBinding&, const PadAxisBinding&) = default;
};

// A virtual axis: keys move it towards -1/+1 at `sensitivity` per second and back to 0 at
// `gravity`; `snap` jumps to 0 first when the opposite key is pressed. Mouse axes add the
// mouse motion times `mouseSensitivity`. Scripted values, on-screen joysticks and the bound
// gamepad axes add their value; the sum of key and virtual input is limited to -1..1 (mouse
// axes are not limited).
struct AxisSettings {
    std::string name;
    std::vector<Key> negativeKeys;
    std::vector<Key> positiveKeys;
    std::vector<PadAxisBinding> padAxes;
    float gravity = 3.0f;      // [Units: 1/s] [Limit: >= 0]
    float sensitivity = 3.0f;  // [Units: 1/s] [Limit: > 0]
    bool snap = true;
    int mouseAxis = -1;             // 0: mouse x, 1: mouse y, -1: none
    float mouseSensitivity = 0.1f;  // [Units: 1/px]
};

class Input : public Service {
public:
    explicit Input(Runtime& runtime);
    ~Input() override;
    void OnFrameStart() override;

    // Touches.
    int touchCount() const { return static_cast<int>(frame_.touches.size()); }
    const Touch& GetTouch(int index) const { return frame_.touches.at(static_cast<size_t>(index)); }
    const std::vector<Touch>& touches() const { return frame_.touches; }

    int screenWidth() const { return frame_.screenWidth; }
    int screenHeight() const { return frame_.screenHeight; }
    const Vector3& acceleration() const { return frame_.acceleration; }

    bool GetKey(Key key) const { return frame_.keysHeld.has(key); }
    bool GetKeyDown(Key key) const { return frame_.keysDown.has(key); }
    bool GetKeyUp(Key key) const { return frame_.keysUp.has(key); }
    bool anyKey() const { return !frame_.keysHeld.empty(); }
    bool anyKeyDown() const { return !frame_.keysDown.empty(); }

    bool GetMouseButton(MouseButton button) const;
    bool GetMouseButtonDown(MouseButton button) const;
    bool GetMouseButtonUp(MouseButton button) const;

    // The gamepad. A stick's axis reads 0 inside its dead zone and rises from there to 1 at
    // full travel, so a worn stick resting off centre walks nobody; triggers likewise.
    bool GetPadButton(PadButton button) const { return frame_.padHeld.has(button); }
    bool GetPadButtonDown(PadButton button) const { return frame_.padDown.has(button); }
    bool GetPadButtonUp(PadButton button) const { return frame_.padUp.has(button); }
    float GetPadAxis(PadAxis axis) const;
    static constexpr float kStickDeadZone = 0.2f;     // of full travel
    static constexpr float kTriggerDeadZone = 0.05f;  // of full travel
    const Vector2& mousePosition() const { return frame_.mousePosition; }
    // The left mouse button in a finger's terms, for whatever treats the mouse as a finger
    // (the widgets, the game's look zones): Began in the frame it goes down, Moved or
    // Stationary while held, Ended in the frame it comes up; nothing while it is up. Its
    // finger id is kMouseFinger, which no real finger has.
    const std::optional<Touch>& mouseTouch() const { return mouseTouch_; }
    static constexpr int kMouseFinger = -1;
    bool cursorLocked() const { return cursorLocked_; }
    void SetCursorLocked(bool locked) { cursorLocked_ = locked; }
    bool cursorVisible() const { return cursorVisible_; }
    void SetCursorVisible(bool visible) { cursorVisible_ = visible; }

    // Virtual axes: "Horizontal", "Vertical", "Mouse X", "Mouse Y" and any added. Reading
    // an unknown axis logs one warning and gives 0.
    float GetAxis(std::string_view name) const;
    float GetAxisRaw(std::string_view name) const;  // -1, 0 or 1 from keys; virtual as is
    bool HasAxis(std::string_view name) const;
    void AddAxis(AxisSettings settings);  // replaces an axis of the same name
    // Binds gamepad axes to a virtual axis (replacing its bindings); creates the axis when it
    // does not exist.
    void SetPadAxes(std::string_view name, std::vector<PadAxisBinding> bindings);
    // Feeds a virtual axis for the current frame onwards, until set again (on-screen
    // joysticks call this). Creates the axis when it does not exist.
    void SetVirtualAxis(std::string_view name, float value);

    // Sources. The window source is made on first use and becomes the source; a script
    // replaces whatever source was in use; with no source every frame is empty.
    WindowInput& window();
    ScriptedInput& UseScript();
    void SetSource(std::unique_ptr<InputSource> source);
    InputSource* source() const { return source_.get(); }

    // Recording and replay: every sampled frame is kept while recording.
    void StartRecording();
    std::vector<InputFrame> StopRecording();
    bool recording() const { return recording_; }
    // Replays frames in order, one per runtime frame; after the last one input is empty.
    void Replay(std::vector<InputFrame> frames);
    bool replayFinished() const;

    // The current frame as sampled.
    const InputFrame& frame() const { return frame_; }

private:
    struct AxisState {
        AxisSettings settings;
        float keyValue = 0.0f;
        float keyRaw = 0.0f;
        float virtualValue = 0.0f;
    };
    const AxisState* FindAxis(std::string_view name) const;
    AxisState* FindAxis(std::string_view name);
    AxisState& FindOrAddAxis(std::string_view name);  // a new axis has no bindings
    void Normalize(InputFrame& next, const InputFrame& previous) const;
    void UpdateAxes(float deltaTime);
    void UpdateMouseTouch(const InputFrame& previous);
    float PadValue(const AxisSettings& settings) const;

    Runtime& runtime_;
    std::unique_ptr<InputSource> source_;
    WindowInput* window_ = nullptr;  // the source when it is the window's
    InputFrame frame_;
    std::vector<AxisState> axes_;
    bool cursorLocked_ = false;
    bool cursorVisible_ = true;
    bool recording_ = false;
    std::vector<InputFrame> recorded_;
    std::optional<Touch> mouseTouch_;
};

}  // namespace engine
