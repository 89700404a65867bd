#pragma once
// A timeline of input for headless runs, tests and scenarios: key and mouse-button holds,
// axis values, touches that slide from one point to another, taps, accelerometer values
// and screen sizes. Times are seconds on the script's own clock, which reads 0 in the first
// frame sampled after the script is installed and advances by each frame's unscaled
// duration; `clock()` tells the time of the frame sampled last, so callers can schedule
// "from now".
//
// A frame beginning at time t sees a hold [start, start + seconds) when start <= t < end. A
// touch reports Began in the first frame at or after its start, Moved (or Stationary when
// it did not move) while t < start + seconds, and Ended (or Canceled) at `to` in the first
// frame at or after that; a tap is a touch of 0 seconds, so it ends in the next frame.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/input/input.h"

namespace engine {

class ScriptedInput : public InputSource {
public:
    void HoldKey(Key key, double start, double seconds);
    void HoldMouseButton(int button, double start, double seconds);
    void HoldPadButton(PadButton button, double start, double seconds);
    // A gamepad axis at `value` (sticks -1..1 with y up, triggers 0..1), raw as the device
    // reports it: the dead zone applies when it is read.
    void SetPadAxis(PadAxis axis, float value, double start, double seconds);
    void MoveMouse(const Vector2& position, double at);
    void SetAxis(std::string_view axis, float value, double start, double seconds);
    void Touch(int fingerId, const Vector2& from, const Vector2& to, double start, double seconds,
               bool canceled = false);
    void Tap(const Vector2& position, double at, int fingerId = 0);
    void SetAcceleration(const Vector3& value, double at);
    void SetScreenSize(int width, int height, double at = 0.0);

    // Live input, for a player (a bot) that decides frame by frame: it applies from the next
    // frame sampled and stays until changed. A live axis value wins over timed entries of
    // the same axis. A live finger reports Began at its first position, then Moved or
    // Stationary, and Ended where it was in the frame after it is lifted; a finger put down
    // and lifted before a frame is sampled is a tap.
    void SetLiveAxis(std::string_view axis, float value);
    void ClearLiveAxes();
    void LiveFingerDown(int fingerId, const Vector2& position);
    void LiveFingerMove(int fingerId, const Vector2& position);
    void LiveFingerUp(int fingerId);
    bool liveFingerDown(int fingerId) const;

    // Adds entries from JSON, all times relative to `offset`:
    //   [{"key": "w", "at": 0, "seconds": 1},
    //    {"mouseButton": 0, "at": 1, "seconds": 0.1}, {"mouse": [x, y], "at": 1},
    //    {"padButton": "south", "at": 0, "seconds": 0.1},
    //    {"padAxis": "right trigger", "value": 1, "at": 0, "seconds": 2},
    //    {"axis": "Horizontal", "value": 1, "at": 0, "seconds": 2},
    //    {"touch": 1, "from": [x, y], "to": [x, y], "at": 0, "seconds": 0.5, "canceled": false},
    //    {"tap": [x, y], "at": 2, "finger": 0},
    //    {"acceleration": [x, y, z], "at": 0}, {"screen": [w, h], "at": 0}]
    // Returns an empty string, or the reason the entry at its JSON path was refused (no
    // entry of a refused list is added).
    std::string AddFromJson(const nlohmann::json& entries, double offset = 0.0);

    double clock() const { return clock_; }
    // True once every entry has finished.
    bool finished() const;

    void Sample(InputFrame& frame, float deltaTime) override;

private:
    struct Hold {
        Key key = Key::Count;  // none for a mouse or pad button
        int button = -1;       // a mouse button
        std::optional<PadButton> pad;
        double start = 0.0, end = 0.0;
    };
    struct PadAxisEntry {
        PadAxis axis = PadAxis::LeftX;
        float value = 0.0f;
        double start = 0.0, end = 0.0;
    };
    struct AxisEntry {
        std::string axis;
        float value = 0.0f;
        double start = 0.0, end = 0.0;
    };
    struct TouchEntry {
        int fingerId = 0;
        Vector2 from{0.0f}, to{0.0f};
        double start = 0.0, end = 0.0;
        bool canceled = false;
        enum class State { Waiting, Down, Done } state = State::Waiting;
        Vector2 last{0.0f};
    };
    struct LiveFinger {
        int fingerId = 0;
        Vector2 position{0.0f};
        Vector2 last{0.0f};
        bool began = false;   // Began has been reported
        bool lifted = false;  // Ended is reported in the next frame after Began
        bool ended = false;   // Ended has been reported
    };
    template <class T>
    struct Timed {
        T value;
        double at = 0.0;
        bool applied = false;
    };

    void Prune(double t);

    std::vector<Hold> holds_;
    std::vector<AxisEntry> axes_;
    std::vector<PadAxisEntry> padAxes_;
    std::vector<TouchEntry> touches_;
    std::vector<Timed<Vector2>> mouseMoves_;
    std::vector<Timed<Vector3>> accelerations_;
    std::vector<Timed<std::pair<int, int>>> screens_;
    std::vector<std::pair<std::string, float>> liveAxes_;
    std::vector<LiveFinger> liveFingers_;
    double clock_ = 0.0;
    bool started_ = false;
};

}  // namespace engine
