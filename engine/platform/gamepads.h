#pragma once
// Game controllers through SDL's game controller API (any pad SDL knows a mapping for: Xbox,
// PlayStation, Switch Pro and most others). One pad is in use at a time: the first plugged
// in; when it is unplugged the next one still connected takes over. Plugging in and pulling
// out are events like the others (PadAdded, PadRemoved), so a pad pulled mid-run lets go of
// everything it held.
//
// It works with or without a window: with one, Window::PollEvents passes SDL's controller
// events here; without one (a test, with SDL's dummy video driver or none), Poll takes them.

#include <string>
#include <vector>

#include "engine/platform/window.h"

union SDL_Event;
struct _SDL_GameController;

namespace engine {

class Gamepads {
public:
    // Starts SDL's game controller subsystem; false with the reason when it cannot.
    bool Start(std::string& error);
    ~Gamepads();
    Gamepads() = default;
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // Turns one SDL event into a pad event; false when it is none (or another pad's).
    bool Translate(const SDL_Event& event, WindowEvent& out);
    // Takes the pending events when there is no window: pad events only, others dropped.
    void Poll(std::vector<WindowEvent>& events);

    bool connected() const { return pad_ != nullptr; }
    // The pad in use as SDL names it ("Xbox Series X Controller"); empty when none.
    std::string name() const;

private:
    // Opens the first pad that is plugged in; true when one is open.
    bool OpenAny();

    bool started_ = false;
    _SDL_GameController* pad_ = nullptr;
    int padInstance_ = -1;  // SDL's joystick instance id of the pad in use
};

}  // namespace engine
