#pragma once
// The window's input source. The window maps its events (SDL) to these calls as they
// arrive; each frame the Input service samples what has happened since the last frame.
// Positions are window pixels with the origin at the bottom-left (flip SDL's y first).
// A key or button pressed and released within one frame still reads as down in that frame
// and up in the next; a finger that touches and lifts within one frame reports Began, then
// Ended in the next frame.

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "engine/input/input.h"

namespace engine {

class WindowInput : public InputSource {
public:
    void KeyDown(std::string_view name);  // key names as in input.h; repeats are ignored
    void KeyUp(std::string_view name);
    void MouseMove(const Vector2& position);  // absolute position
    void MouseMotion(const Vector2& delta);   // relative motion (also while locked)
    void MouseButton(int button, bool down);
    void FingerDown(int fingerId, const Vector2& position);
    void FingerMove(int fingerId, const Vector2& position);
    void FingerUp(int fingerId, const Vector2& position, bool canceled = false);
    void ScreenSize(int width, int height);
    void Acceleration(const Vector3& value);
    // The window lost focus: every key, button and finger is let go.
    void ReleaseAll();

    void Sample(InputFrame& frame, float deltaTime) override;

private:
    struct Finger {
        Vector2 position{0.0f};
        Vector2 reported{0.0f};
        bool began = false;  // not yet reported
        bool lifted = false;
        bool canceled = false;
    };
    std::set<std::string> held_;
    std::set<std::string> pressedThisFrame_;
    std::set<std::string> releasedThisFrame_;
    uint8_t buttons_ = 0, buttonsPressed_ = 0, buttonsReleased_ = 0;
    Vector2 mouse_{0.0f}, mouseDelta_{0.0f};
    std::map<int, Finger> fingers_;
    int width_ = 1280, height_ = 720;
    Vector3 acceleration_{0.0f, 0.0f, -1.0f};
};

}  // namespace engine
