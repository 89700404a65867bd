/*
 * Opens an SDL window with an OpenGL context and translates SDL's event queue into the engine's
 * own events. Open fills an Impl step by step and wraps it in a Window only when every step has
 * worked; on an early return the Impl's destructor releases what exists so far. Mouse and finger
 * positions are converted from SDL's top-left origin to drawable pixels from the bottom-left, the
 * units of width() and height(). The full-screen flag lives in the Impl and is flipped by
 * ToggleFullscreen, which PollEvents also calls for F11.
 */
#include "engine/render/window.h"

#include "engine/platform/gl.h"
#include "engine/platform/platform.h"

#include "engine/render/window_impl.h"

namespace engine {
namespace {

// SDL gives mouse positions in window units, which differ from drawable pixels on high-DPI
// screens. With a 1280x720 window and a 2560x1440 drawable, (100, 50) becomes (200, 1440 - 100) =
// (200, 1340). A window side of zero uses a scale of 1 to avoid dividing by zero.
Vector2 FromTopLeft(const Window::Impl& impl, int x, int y) {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl.window, &w, &h);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(impl.window, &dw, &dh);
    const float sx = w > 0 ? static_cast<float>(dw) / static_cast<float>(w) : 1.0f;
    const float sy = h > 0 ? static_cast<float>(dh) / static_cast<float>(h) : 1.0f;
    return Vector2(static_cast<float>(x) * sx, static_cast<float>(dh) - static_cast<float>(y) * sy);
}

// Maps to WindowEvent's numbering, which swaps SDL's order of middle before right. Any other
// button, the side buttons included, comes out as 0.
int MouseButtonIndex(Uint8 sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

// The context goes before the window it was made for. Both may still be null when Open stopped
// halfway.
Window::Impl::~Impl() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string& error) {
    // SDL chooses its video driver during initialisation, so the hint has to be set first.
    if (!options.videoDriver.empty())
        SDL_SetHint(SDL_HINT_VIDEODRIVER, options.videoDriver.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start SDL video: ") + SDL_GetError();
        return nullptr;
    }
    // Made only once SDL video has started, because its destructor quits that subsystem and must
    // balance exactly one successful start.
    auto impl = std::make_unique<Impl>();
    const platform::GlContextVersion version = platform::GlContext();
    // SDL reads these attributes when it creates the window and the context, so they must all be
    // set before either.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, version.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, version.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        version.es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (options.hidden) flags |= SDL_WINDOW_HIDDEN;
    impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
    if (!impl->window) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    impl->fullscreen = options.fullscreen;
    impl->context = SDL_GL_CreateContext(impl->window);
    if (!impl->context) {
        error = std::string("cannot create an ") + version.name + " context: " + SDL_GetError();
        return nullptr;
    }
    // The version query and the swap interval below both act on the current context.
    SDL_GL_MakeCurrent(impl->window, impl->context);
#if !defined(__EMSCRIPTEN__)
    // epoxy reports the version as major * 10 + minor, so 33 stands for 3.3.
    if (epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 is not available (found " + std::to_string(epoxy_gl_version()) + ")";
        return nullptr;
    }
#endif
    // Adaptive vsync where the driver has it, else plain vsync, else none.
    if (options.vsync) {
        if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    } else {
        SDL_GL_SetSwapInterval(0);
    }
    // The constructor is private, which rules out make_unique here.
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted in this file because unique_ptr needs the complete Impl to delete it, and the header
// only declares it.
Window::~Window() = default;

// Appends to `events` without clearing it, so the caller empties the vector between frames. A
// `continue` inside the switch moves on to the next SDL event and reports nothing for this one.
void Window::PollEvents(std::vector<WindowEvent>& events) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        WindowEvent out;
        switch (e.type) {
            case SDL_QUIT:
                out.kind = WindowEvent::Kind::Quit;
                break;
            case SDL_WINDOWEVENT:
                // SDL sends this for every size change, including those made by the program such
                // as a full-screen switch. The event carries no size; readers ask width() and
                // height().
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    out.kind = WindowEvent::Kind::Resized;
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    out.kind = WindowEvent::Kind::FocusLost;
                } else {
                    continue;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                out.kind =
                    e.type == SDL_KEYDOWN ? WindowEvent::Kind::KeyDown : WindowEvent::Kind::KeyUp;
                // The name follows the keyboard layout, not the key's physical place. It is copied
                // into the string at once, as SDL may reuse its buffer on the next call.
                out.key = SDL_GetKeyName(e.key.keysym.sym);
                out.repeat = e.key.repeat != 0;
                // Ignoring repeats makes a held F11 toggle once instead of flickering.
                if (e.type == SDL_KEYDOWN && !out.repeat && e.key.keysym.sym == SDLK_F11)
                    ToggleFullscreen();
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) continue;  // fingers come as finger events
                out.kind = WindowEvent::Kind::MouseMove;
                out.position = FromTopLeft(*impl_, e.motion.x, e.motion.y);
                // Uses SDL's relative motion, which keeps arriving while a locked cursor stays in
                // place. The y sign is turned because SDL counts downwards.
                out.delta =
                    Vector2(static_cast<float>(e.motion.xrel), static_cast<float>(-e.motion.yrel));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // SDL also makes mouse events out of touches; without this check a tap would be
                // reported both as a finger and as a click.
                if (e.button.which == SDL_TOUCH_MOUSEID) continue;
                out.kind = e.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::Kind::MouseDown
                                                         : WindowEvent::Kind::MouseUp;
                out.button = MouseButtonIndex(e.button.button);
                out.position = FromTopLeft(*impl_, e.button.x, e.button.y);
                break;
            case SDL_MOUSEWHEEL:
                out.kind = WindowEvent::Kind::MouseWheel;
                out.delta = Vector2(static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                out.kind = e.type == SDL_FINGERDOWN ? WindowEvent::Kind::FingerDown
                           : e.type == SDL_FINGERUP ? WindowEvent::Kind::FingerUp
                                                    : WindowEvent::Kind::FingerMove;
                out.fingerId = static_cast<int64_t>(e.tfinger.fingerId);
                const float w = static_cast<float>(width()), h = static_cast<float>(height());
                // Finger coordinates are fractions of the window from its top-left. On a 1280x720
                // drawable, (0.5, 0.25) becomes (640, 0.75 * 720) = (640, 540).
                out.position = Vector2(e.tfinger.x * w, (1.0f - e.tfinger.y) * h);
                out.delta = Vector2(e.tfinger.dx * w, -e.tfinger.dy * h);
                break;
            }
            default:
                continue;
        }
        events.push_back(std::move(out));
    }
}

// With vsync on, the swap may wait for the display.
void Window::Present() {
    SDL_GL_SwapWindow(impl_->window);
}

void Window::ToggleFullscreen() {
    impl_->fullscreen = !impl_->fullscreen;
    // Desktop full screen keeps the display's current mode, and 0 returns to an ordinary window.
    SDL_SetWindowFullscreen(impl_->window, impl_->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// Compares with SDL's own state, so a call that repeats the present setting does nothing and can
// be made every frame.
void Window::SetCursorLocked(bool locked) {
    if ((SDL_GetRelativeMouseMode() == SDL_TRUE) != locked)
        SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
}

void Window::SetCursorVisible(bool visible) {
    // SDL_QUERY reads the cursor's state without changing it.
    if ((SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE) != visible)
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool Window::fullscreen() const {
    return impl_->fullscreen;
}

// Asked from SDL on each call, so a resize shows without any cached size to update.
int Window::width() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return w;
}

int Window::height() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(impl_->window, &w, &h);
    return h;
}

std::string Window::driver() const {
    const char* name = SDL_GetCurrentVideoDriver();
    // SDL returns null when no video driver is running, and a std::string must not be built from
    // null.
    return name ? name : "";
}

std::string Window::glRenderer() const {
    // Needs the window's GL context to be current on the calling thread.
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "";
}

}  // namespace engine
