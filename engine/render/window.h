#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context (functions through
// libepoxy), resizable, with vsync and a full-screen toggle. It works on a desktop, under
// Xvfb and with SDL's "offscreen" video driver (a real GL context with no display).
//
// Events come out as engine terms: key names, mouse and touch positions in pixels from the
// window's bottom-left corner, as Input takes them.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"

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
    };
    Kind kind = Kind::Quit;
    std::string key;         // key events: "W", "Space", "Escape", "Left Shift", "F11", ...
    bool repeat = false;     // key events: an auto-repeat of a held key
    int button = 0;          // mouse events: 0 left, 1 right, 2 middle
    int64_t fingerId = 0;    // finger events
    Vector2 position{0.0f};  // [Units: px] from bottom-left (mouse and finger events)
    Vector2 delta{0.0f};     // [Units: px] motion since the last event; wheel steps
};

class Window {
public:
    // Opens the window; null with the reason when no window or GL 3.3 context can be made.
    static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Takes every pending event (F11 toggles full screen here and is reported too).
    void PollEvents(std::vector<WindowEvent>& events);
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
