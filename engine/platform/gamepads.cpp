/*
 * Turns SDL's controller events into WindowEvents for the one pad in use. Translate does the work
 * for a single event, and Poll runs it over SDL's whole queue. OpenAny sets pad_ and padInstance_
 * together and a removal clears both; button and axis events count only when their instance id
 * matches. Start has to succeed first, since SDL reports and opens controllers only while its
 * subsystem runs.
 */
#include "engine/platform/gamepads.h"

#include <SDL.h>

namespace engine {
namespace {

// Buttons are named by their place on the pad, with SDL's A at the bottom. An empty result makes
// Translate drop the event.
std::optional<PadButton> ButtonOf(Uint8 sdl) {
    switch (sdl) {
        case SDL_CONTROLLER_BUTTON_A:
            return PadButton::South;
        case SDL_CONTROLLER_BUTTON_B:
            return PadButton::East;
        case SDL_CONTROLLER_BUTTON_X:
            return PadButton::West;
        case SDL_CONTROLLER_BUTTON_Y:
            return PadButton::North;
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadButton::Back;
        case SDL_CONTROLLER_BUTTON_GUIDE:
            return PadButton::Guide;
        case SDL_CONTROLLER_BUTTON_START:
            return PadButton::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return PadButton::LeftStick;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return PadButton::RightStick;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return PadButton::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return PadButton::RightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return PadButton::DpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return PadButton::DpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return PadButton::DpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return PadButton::DpadRight;
        default:
            return std::nullopt;  // paddles, the touchpad and other extras
    }
}

std::optional<PadAxis> AxisOf(Uint8 sdl) {
    switch (sdl) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            return PadAxis::LeftX;
        case SDL_CONTROLLER_AXIS_LEFTY:
            return PadAxis::LeftY;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            return PadAxis::RightX;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            return PadAxis::RightY;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            return PadAxis::LeftTrigger;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            return PadAxis::RightTrigger;
        default:
            return std::nullopt;
    }
}

// SDL's -32768..32767 with y down, to -1..1 with y up; triggers 0..32767 to 0..1.
float AxisValue(PadAxis axis, Sint16 raw) {
    // Each side has its own divisor so that both ends reach exactly 1 in size. LeftY pushed fully
    // up arrives as -32768, becomes -1 and is negated to 1.
    const float value =
        raw < 0 ? static_cast<float>(raw) / 32768.0f : static_cast<float>(raw) / 32767.0f;
    return axis == PadAxis::LeftY || axis == PadAxis::RightY ? -value : value;
}

}  // namespace

bool Gamepads::Start(std::string& error) {
    // SDL counts subsystem starts, so a repeated call must not add one: the destructor quits just
    // once. After a failure started_ stays false and Start can be tried again.
    if (started_) return true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        error = std::string("cannot start SDL's game controllers: ") + SDL_GetError();
        return false;
    }
    started_ = true;
    // Pads already plugged in arrive as SDL_CONTROLLERDEVICEADDED events at the first poll.
    return true;
}

Gamepads::~Gamepads() {
    // The pad is closed while the subsystem that owns it is still running.
    if (pad_) SDL_GameControllerClose(pad_);
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// The loop's i is a device index, which shifts as devices come and go, so the lasting instance id
// is kept for matching later events. A controller that fails to open is passed over for the next.
// Callers make sure pad_ is null first, as a pad already held would be overwritten without being
// closed.
bool Gamepads::OpenAny() {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        if (SDL_GameController* pad = SDL_GameControllerOpen(i)) {
            pad_ = pad;
            padInstance_ = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
            return true;
        }
    }
    return false;
}

std::string Gamepads::name() const {
    // SDL may have no name even for an open pad, and a std::string must not be built from null.
    const char* name = pad_ ? SDL_GameControllerName(pad_) : nullptr;
    return name ? name : "";
}

// On false, out is left untouched: each case does its checks before writing.
bool Gamepads::Translate(const SDL_Event& e, WindowEvent& out) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            if (pad_) return false;  // one pad at a time; the others wait their turn
            // The index in the event is not used; OpenAny scans the list and may open a different
            // pad from the one announced.
            if (!OpenAny()) return false;
            out.kind = WindowEvent::Kind::PadAdded;
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (!pad_ || e.cdevice.which != padInstance_) return false;
            SDL_GameControllerClose(pad_);
            // Cleared before OpenAny runs, so that with no other pad left connected() is false and
            // the id of -1 matches no event.
            pad_ = nullptr;
            padInstance_ = -1;
            out.kind = WindowEvent::Kind::PadRemoved;
            // Another pad still plugged in takes over at once (its events follow).
            OpenAny();
            // The event is PadRemoved whether or not another pad took over, and no PadAdded is
            // made for the new one; connected() tells the difference.
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            if (e.cbutton.which != padInstance_) return false;
            const std::optional<PadButton> button = ButtonOf(e.cbutton.button);
            if (!button) return false;
            out.kind = e.type == SDL_CONTROLLERBUTTONDOWN ? WindowEvent::Kind::PadButtonDown
                                                          : WindowEvent::Kind::PadButtonUp;
            out.padButton = *button;
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            if (e.caxis.which != padInstance_) return false;
            const std::optional<PadAxis> axis = AxisOf(e.caxis.axis);
            if (!axis) return false;
            out.kind = WindowEvent::Kind::PadAxisMoved;
            out.padAxis = *axis;
            out.padValue = AxisValue(*axis, e.caxis.value);
            return true;
        }
        default:
            return false;
    }
}

void Gamepads::Poll(std::vector<WindowEvent>& events) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // A fresh event each time, so no field carries over from the one before. Results are
        // appended; what the caller already had in the list stays.
        WindowEvent out;
        if (Translate(e, out)) events.push_back(out);
    }
}

}  // namespace engine
