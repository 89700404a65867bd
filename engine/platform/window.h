#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context (functions through
// libepoxy), resizable, with vsync and a full-screen toggle. It works on a desktop, under
// Xvfb and with SDL's "offscreen" video driver (a real GL context with no display).
//
// The window belongs to the platform, as a display server is apart from drawing: it owns the
// GL context and hands out its events; engine/render draws into the context it is given.
// Events come out as engine terms: keys as Key values, mouse and touch positions in pixels
// from the window's bottom-left corner, gamepad buttons and axes, as Input takes them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/input/keys.h"

namespace engine {

struct WindowOptions {
    std::string title = "Backstreets";
    int width = 1280;  // [Units: px] [Limit: > 0]
    int height = 720;  // [Units: px] [Limit: > 0]
    bool vsync = true;
    bool fullscreen = false;
    bool hidden = false;      // no window on screen (screenshots of headless runs)
    std::string videoDriver;  // SDL video driver to use ("offscreen"); empty: SDL's choice
};

struct WindowEvent {
    enum class Kind {
        Quit,
        Resized,
        KeyDown,
        KeyUp,
        MouseMove,
        MouseDown,
        MouseUp,
        MouseWheel,
        FingerDown,
        FingerMove,
        FingerUp,
        FocusLost,
        PadAdded,  // the gamepad in use was plugged in (or found at the start)
        PadRemoved,
        PadButtonDown,
        PadButtonUp,
        PadAxisMoved,
    };
    Kind kind = Kind::Quit;
    std::optional<Key> key;                  // key events: none for a key the game has no name for
    bool repeat = false;                     // key events: an auto-repeat of a held key
    PadButton padButton = PadButton::South;  // pad button events
    PadAxis padAxis = PadAxis::LeftX;        // pad axis events
    float padValue = 0.0f;                   // pad axis events: -1..1 (y up), triggers 0..1
    int button = 0;                          // mouse events: 0 left, 1 right, 2 middle
    int64_t fingerId = 0;                    // finger events
    Vector2 position{0.0f};  // [Units: px] from bottom-left (mouse and finger events)
    Vector2 delta{0.0f};     // [Units: px] motion since the last event; wheel steps
};

class Gamepads;

class Window {
public:
    // Opens the window; null with the reason when no window or GL 3.3 context can be made.
    static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Takes every pending event (F11 toggles full screen here and is reported too), with the
    // gamepads' when given.
    void PollEvents(std::vector<WindowEvent>& events, Gamepads* gamepads = nullptr);
    void Present();
    void ToggleFullscreen();
    // A locked cursor is hidden and held in the window; the mouse then reports motion only.
    void SetCursorLocked(bool locked);
    void SetCursorVisible(bool visible);
    bool fullscreen() const;

    // Size of the drawable area in pixels (may differ from the window size on high-DPI).
    int width() const;
    int height() const;
    // The SDL video driver in use ("x11", "wayland", "offscreen", ...).
    std::string driver() const;
    std::string glRenderer() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    explicit Window(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
