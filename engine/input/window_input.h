#pragma once
// The window's input source. The window maps its events (SDL) to these calls as they
// arrive; each frame the Input service samples what has happened since the last frame.
// Positions are window pixels with the origin at the bottom-left (flip SDL's y first).
// A key or button pressed and released within one frame still reads as down in that frame
// and up in the next; a finger that touches and lifts within one frame reports Began, then
// Ended in the next frame.

#include <array>
#include <map>

#include "engine/input/input.h"

namespace engine {

class WindowInput : public InputSource {
public:
    void KeyDown(Key key);  // repeats are ignored
    void KeyUp(Key key);
    void MouseMove(const Vector2& position);  // absolute position
    void MouseMotion(const Vector2& delta);   // relative motion (also while locked)
    void MouseButton(int button, bool down);
    void FingerDown(int fingerId, const Vector2& position);
    void FingerMove(int fingerId, const Vector2& position);
    void FingerUp(int fingerId, const Vector2& position, bool canceled = false);
    void ScreenSize(int width, int height);
    void Acceleration(const Vector3& value);
    // The gamepad: a button pressed or let go, an axis's new raw value (sticks -1..1 with y
    // up, triggers 0..1).
    void PadButtonEvent(PadButton button, bool down);
    void PadAxisEvent(PadAxis axis, float value);
    // The gamepad was unplugged: its buttons are let go and its axes centred.
    void PadRemoved();
    // The window lost focus: every key, button and finger is let go (the pad's too).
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
    // A press and release within one frame still shows as held in it (see above).
    template <class Set>
    struct Held {
        Set held, pressed, released;
        void Press(auto id);
        void Release(auto id);
        void ReleaseAll();
        // Fills the frame's held, down and up sets and keeps what is still to be let go.
        void Sample(Set& frameHeld, Set& frameDown, Set& frameUp);
    };
    Held<KeySet> keys_;
    Held<PadButtonSet> pad_;
    std::array<float, kPadAxisCount> padAxes_{};
    uint8_t buttons_ = 0, buttonsPressed_ = 0, buttonsReleased_ = 0;
    Vector2 mouse_{0.0f}, mouseDelta_{0.0f};
    std::map<int, Finger> fingers_;
    int width_ = 1280, height_ = 720;
    Vector3 acceleration_{0.0f, 0.0f, -1.0f};
};

}  // namespace engine
