#pragma once
// For tests: a game controller that exists only in SDL (its virtual joystick), so the
// gamepad path from SDL's events to the game runs with no device and no display. Needs
// SDL's game controller subsystem started (Gamepads::Start does that).

#include <SDL.h>

#include <string>

#include "engine/input/keys.h"

namespace engine::testing {

class VirtualGamepad {
public:
    // Plugs the pad in; ok() says whether SDL made it (error() why not).
    VirtualGamepad() {
        device_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER,
                                            SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        if (device_ >= 0) joystick_ = SDL_JoystickOpen(device_);
        if (joystick_) {
            instance_ = SDL_JoystickInstanceID(joystick_);
        } else {
            error_ = SDL_GetError();
        }
    }
    ~VirtualGamepad() { Unplug(); }
    VirtualGamepad(const VirtualGamepad&) = delete;
    VirtualGamepad& operator=(const VirtualGamepad&) = delete;

    bool ok() const { return joystick_ != nullptr; }
    const std::string& error() const { return error_; }

    // Sticks -1..1 with y up, triggers 0..1, as the game reads them.
    void Axis(PadAxis axis, float value) {
        const bool y = axis == PadAxis::LeftY || axis == PadAxis::RightY;
        const float down = y ? -value : value;  // SDL's y grows downwards
        const float raw = down < 0.0f ? down * 32768.0f : down * 32767.0f;
        SDL_JoystickSetVirtualAxis(joystick_, SdlAxis(axis), static_cast<Sint16>(raw));
    }
    void Button(PadButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick_, SdlButton(button), down ? 1 : 0);
    }
    void Unplug() {
        if (!joystick_) return;
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        // The device index of a virtual joystick is its place among all joysticks now.
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == instance_) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
    }

private:
    static int SdlAxis(PadAxis axis) {
        constexpr SDL_GameControllerAxis kAxes[] = {
            SDL_CONTROLLER_AXIS_LEFTX,       SDL_CONTROLLER_AXIS_LEFTY,
            SDL_CONTROLLER_AXIS_RIGHTX,      SDL_CONTROLLER_AXIS_RIGHTY,
            SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
        return kAxes[static_cast<int>(axis)];
    }
    static int SdlButton(PadButton button) {
        constexpr SDL_GameControllerButton kButtons[] = {SDL_CONTROLLER_BUTTON_A,
                                                         SDL_CONTROLLER_BUTTON_B,
                                                         SDL_CONTROLLER_BUTTON_X,
                                                         SDL_CONTROLLER_BUTTON_Y,
                                                         SDL_CONTROLLER_BUTTON_BACK,
                                                         SDL_CONTROLLER_BUTTON_GUIDE,
                                                         SDL_CONTROLLER_BUTTON_START,
                                                         SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                         SDL_CONTROLLER_BUTTON_RIGHTSTICK,
                                                         SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                         SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                         SDL_CONTROLLER_BUTTON_DPAD_UP,
                                                         SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                                         SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                                                         SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
        return kButtons[static_cast<int>(button)];
    }

    int device_ = -1;
    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID instance_ = -1;
    std::string error_;
};

}  // namespace engine::testing
