/*
 * Gathers window events between frames and turns them into one input snapshot per frame. The event
 * methods update the current state and also note what was pressed or released since the last
 * sample. Sample copies both into the frame and clears those notes, so one call per frame is
 * expected, after that frame's events. Keys and pad buttons share the Held logic, mouse buttons
 * repeat it on bit masks, and fingers stay in a map until their end has been reported.
 */
#include "engine/input/window_input.h"

namespace engine {

template <class Set>
void WindowInput::Held<Set>::Press(auto id) {
    // Without this check a key's auto-repeat would enter pressed again and read as a fresh press.
    if (held.has(id)) return;
    held.set(id);
    pressed.set(id);
}

template <class Set>
void WindowInput::Held<Set>::Release(auto id) {
    // A release without a press is dropped, such as the key-up that arrives after ReleaseAll has
    // already let the key go.
    if (!held.has(id)) return;
    held.set(id, false);
    released.set(id);
}

template <class Set>
void WindowInput::Held<Set>::ReleaseAll() {
    released |= held;
    held.clear();
}

template <class Set>
void WindowInput::Held<Set>::Sample(Set& frameHeld, Set& frameDown, Set& frameUp) {
    // Pressed and released since the last frame: down (and held) now, up next frame.
    const Set quick = (pressed & released) - held;
    frameHeld = held | quick;
    frameDown = pressed;
    frameUp = released - quick;
    pressed.clear();
    // For a tap of W within one frame, quick is {W}: held and down report it now, up does not.
    // Keeping it here makes the next sample report it as up.
    released = quick;
}

void WindowInput::KeyDown(Key key) {
    keys_.Press(key);
}

void WindowInput::KeyUp(Key key) {
    keys_.Release(key);
}

void WindowInput::PadButtonEvent(PadButton button, bool down) {
    if (down) {
        pad_.Press(button);
    } else {
        pad_.Release(button);
    }
}

void WindowInput::PadAxisEvent(PadAxis axis, float value) {
    padAxes_[static_cast<size_t>(axis)] = value;
}

void WindowInput::PadRemoved() {
    pad_.ReleaseAll();
    padAxes_ = {};
}

void WindowInput::MouseMove(const Vector2& position) {
    mouse_ = position;
}

void WindowInput::MouseMotion(const Vector2& delta) {
    // Several motion events can arrive in one frame, so they add up until Sample resets the sum.
    mouseDelta_ += delta;
}

void WindowInput::MouseButton(int button, bool down) {
    if (button < 0 || button > 7) return;
    const auto bit = static_cast<uint8_t>(1u << button);
    if (down && !(buttons_ & bit)) {
        buttons_ |= bit;
        buttonsPressed_ |= bit;
    } else if (!down && (buttons_ & bit)) {
        buttons_ &= static_cast<uint8_t>(~bit);
        buttonsReleased_ |= bit;
    }
}

void WindowInput::FingerDown(int fingerId, const Vector2& position) {
    Finger& finger = fingers_[fingerId];
    finger = Finger{};
    finger.position = position;
    // Began is reported here even if the finger moves before the sample; the next frame's delta
    // then includes that move.
    finger.reported = position;
    finger.began = true;
}

void WindowInput::FingerMove(int fingerId, const Vector2& position) {
    auto it = fingers_.find(fingerId);
    if (it != fingers_.end() && !it->second.lifted) it->second.position = position;
}

void WindowInput::FingerUp(int fingerId, const Vector2& position, bool canceled) {
    auto it = fingers_.find(fingerId);
    if (it == fingers_.end() || it->second.lifted) return;
    it->second.position = position;
    it->second.lifted = true;
    it->second.canceled = canceled;
}

void WindowInput::ScreenSize(int width, int height) {
    if (width > 0 && height > 0) {
        width_ = width;
        height_ = height;
    }
}

void WindowInput::Acceleration(const Vector3& value) {
    acceleration_ = value;
}

void WindowInput::ReleaseAll() {
    keys_.ReleaseAll();
    PadRemoved();
    buttonsReleased_ |= buttons_;
    buttons_ = 0;
    for (auto& [id, finger] : fingers_) {
        if (!finger.lifted) {
            finger.lifted = true;
            finger.canceled = true;
        }
    }
}

void WindowInput::Sample(InputFrame& frame, float) {
    frame.screenWidth = width_;
    frame.screenHeight = height_;
    frame.acceleration = acceleration_;
    keys_.Sample(frame.keysHeld, frame.keysDown, frame.keysUp);
    pad_.Sample(frame.padHeld, frame.padDown, frame.padUp);
    frame.padAxes = padAxes_;

    // The rule of Held::Sample on bits: a click of button 0 within one frame gives quick = 1, so
    // held and down are 1 now and up is 1 next frame.
    const uint8_t quick = static_cast<uint8_t>(buttonsPressed_ & buttonsReleased_ & ~buttons_);
    frame.mouseHeld = static_cast<uint8_t>(buttons_ | quick);
    frame.mouseDown = buttonsPressed_;
    frame.mouseUp = static_cast<uint8_t>(buttonsReleased_ & ~quick);
    buttonsPressed_ = 0;
    buttonsReleased_ = quick;
    frame.mousePosition = mouse_;
    frame.mouseDelta = mouseDelta_;
    mouseDelta_ = Vector2(0.0f);

    frame.touches.clear();
    for (auto it = fingers_.begin(); it != fingers_.end();) {
        Finger& finger = it->second;
        if (finger.began) {
            frame.touches.push_back({it->first, finger.reported, Vector2(0.0f), TouchPhase::Began});
            finger.began = false;
            ++it;
            continue;
        }
        const Vector2 delta = finger.position - finger.reported;
        TouchPhase phase = delta == Vector2(0.0f) ? TouchPhase::Stationary : TouchPhase::Moved;
        // A lift overrides Moved and Stationary, but delta still carries the last movement.
        if (finger.lifted) phase = finger.canceled ? TouchPhase::Canceled : TouchPhase::Ended;
        frame.touches.push_back({it->first, finger.position, delta, phase});
        finger.reported = finger.position;
        it = finger.lifted ? fingers_.erase(it) : std::next(it);
    }
}

}  // namespace engine
