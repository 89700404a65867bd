/*
 * Opens the SDL window with its GL context and turns SDL's event queue into WindowEvents. Open
 * starts the video subsystem, then makes the window, then the context, and stores the handles in
 * Impl, which the methods read and whose destructor undoes the work in reverse. PollEvents offers
 * an event to the gamepads first and otherwise translates it itself. Mouse and finger positions
 * take different routes, through FromTopLeft and through width() and height(), but both end as
 * drawable pixels counted from the bottom-left corner.
 */
#include "engine/platform/window.h"

#include "engine/platform/gamepads.h"
#include "engine/platform/gl.h"
#include "engine/platform/platform.h"
#include "engine/platform/window_impl.h"

namespace engine {
namespace {

// SDL gives mouse positions in window units from the top left, which on a high-DPI display are not
// pixels. Each axis is scaled by drawable size over window size, then y is flipped. With a
// 1280x720 window and a 2560x1440 drawable, (100, 20) gives a scale of 2 and the result (200, 1440
// - 40) = (200, 1400). A window side of 0 uses a scale of 1 to avoid dividing by zero.
Vector2 FromTopLeft(const Window::Impl& impl, int x, int y) {
    int w = 0, h = 0;
    SDL_GetWindowSize(impl.window, &w, &h);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(impl.window, &dw, &dh);
    const float sx = w > 0 ? static_cast<float>(dw) / static_cast<float>(w) : 1.0f;
    const float sy = h > 0 ? static_cast<float>(dh) / static_cast<float>(h) : 1.0f;
    return Vector2(static_cast<float>(x) * sx, static_cast<float>(dh) - static_cast<float>(y) * sy);
}

// The keys the game knows, by SDL's key code (the key's meaning in the keyboard layout, so
// W is W on an AZERTY keyboard too).
std::optional<Key> KeyOf(SDL_Keycode code) {
    // Key is in name order, where the letters are not contiguous.
    static constexpr Key kLetters[] = {Key::A, Key::B, Key::C, Key::D, Key::E, Key::F, Key::G,
                                       Key::H, Key::I, Key::J, Key::K, Key::L, Key::M, Key::N,
                                       Key::O, Key::P, Key::Q, Key::R, Key::S, Key::T, Key::U,
                                       Key::V, Key::W, Key::X, Key::Y, Key::Z};
    // SDL's letter codes are the consecutive lowercase ASCII codes, so the difference is a table
    // index: SDLK_c - SDLK_a is 2, which picks Key::C. The table must stay in alphabetical order
    // with all 26 letters.
    if (code >= SDLK_a && code <= SDLK_z) return kLetters[code - SDLK_a];
    // Digits are computed rather than looked up, which relies on Digit0 to Digit9 being
    // consecutive in Key: SDLK_7 becomes Digit0 + 7.
    if (code >= SDLK_0 && code <= SDLK_9)
        return static_cast<Key>(static_cast<int>(Key::Digit0) + (code - SDLK_0));
    switch (code) {
        case SDLK_SPACE:
            return Key::Space;
        case SDLK_ESCAPE:
            return Key::Escape;
        case SDLK_RETURN:
            return Key::Return;
        case SDLK_BACKSPACE:
            return Key::Backspace;
        case SDLK_TAB:
            return Key::Tab;
        case SDLK_LSHIFT:
            return Key::LeftShift;
        case SDLK_RSHIFT:
            return Key::RightShift;
        case SDLK_LCTRL:
            return Key::LeftCtrl;
        case SDLK_RCTRL:
            return Key::RightCtrl;
        case SDLK_LALT:
            return Key::LeftAlt;
        case SDLK_RALT:
            return Key::RightAlt;
        case SDLK_UP:
            return Key::Up;
        case SDLK_DOWN:
            return Key::Down;
        case SDLK_LEFT:
            return Key::Left;
        case SDLK_RIGHT:
            return Key::Right;
        case SDLK_DELETE:
            return Key::Delete;
        case SDLK_INSERT:
            return Key::Insert;
        case SDLK_HOME:
            return Key::Home;
        case SDLK_END:
            return Key::End;
        case SDLK_PAGEUP:
            return Key::PageUp;
        case SDLK_PAGEDOWN:
            return Key::PageDown;
        case SDLK_F1:
            return Key::F1;
        case SDLK_F2:
            return Key::F2;
        case SDLK_F3:
            return Key::F3;
        case SDLK_F4:
            return Key::F4;
        case SDLK_F5:
            return Key::F5;
        case SDLK_F6:
            return Key::F6;
        case SDLK_F7:
            return Key::F7;
        case SDLK_F8:
            return Key::F8;
        case SDLK_F9:
            return Key::F9;
        case SDLK_F10:
            return Key::F10;
        case SDLK_F11:
            return Key::F11;
        case SDLK_F12:
            return Key::F12;
        default:
            return std::nullopt;  // media keys, the keypad, ...: not the game's input
    }
}

// SDL counts left, middle, right as 1, 2, 3, while WindowEvent::button has right as 1 and middle
// as 2, so subtracting one would swap those two.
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

// The context goes before the window it was made for. The null tests let an Impl that Open only
// half filled be destroyed too. The last call balances the SDL_InitSubSystem in Open, so an Impl
// may exist only after that call has succeeded.
Window::Impl::~Impl() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string& error) {
    // SDL chooses its video driver during initialisation, so the hint has to be set before it.
    if (!options.videoDriver.empty())
        SDL_SetHint(SDL_HINT_VIDEODRIVER, options.videoDriver.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start SDL video: ") + SDL_GetError();
        return nullptr;
    }
    // Created only now because its destructor quits the video subsystem. From here on a plain
    // return of null is enough on failure: the local pointer releases whatever has been made so
    // far.
    auto impl = std::make_unique<Impl>();
    const platform::GlContextVersion version = platform::GlContext();
    // SDL reads these attributes while creating the window and the context, so setting them after
    // SDL_CreateWindow would be too late for the pixel format.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, version.major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, version.minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        version.es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // Allowing high DPI is what lets the drawable be larger than the window, hence the scaling in
    // FromTopLeft.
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
    // epoxy packs the version as major * 10 + minor, so 3.3 is 33 and 4.6 is 46.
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
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here rather than in the header because destroying the unique_ptr needs the complete
// Impl type.
Window::~Window() = default;

// Appends to `events` without clearing it, so the caller decides when old events go. Inside the
// switch, `break` leads to the push at the end of the loop, while `continue` drops the event and
// goes on to the next one.
void Window::PollEvents(std::vector<WindowEvent>& events, Gamepads* gamepads) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        WindowEvent out;
        if (gamepads && gamepads->Translate(e, out)) {
            events.push_back(out);
            continue;
        }
        switch (e.type) {
            case SDL_QUIT:
                out.kind = WindowEvent::Kind::Quit;
                break;
            case SDL_WINDOWEVENT:
                // SDL sends this one for size changes made by the program as well as by the user,
                // so a full-screen toggle is covered too. The event carries no size: the receiver
                // asks width() and height().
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
                out.key = KeyOf(e.key.keysym.sym);
                out.repeat = e.key.repeat != 0;
                // Without the repeat test, holding F11 would flip the mode again with each
                // auto-repeat.
                if (e.type == SDL_KEYDOWN && !out.repeat && e.key.keysym.sym == SDLK_F11)
                    ToggleFullscreen();
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) continue;  // fingers come as finger events
                out.kind = WindowEvent::Kind::MouseMove;
                out.position = FromTopLeft(*impl_, e.motion.x, e.motion.y);
                // SDL's yrel grows downward, so it is negated to make upward motion positive: a
                // yrel of -5 gives a delta.y of 5.
                out.delta =
                    Vector2(static_cast<float>(e.motion.xrel), static_cast<float>(-e.motion.yrel));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // SDL also synthesises mouse buttons from touches. Passing them on would report
                // one tap twice, as a click and as a finger.
                if (e.button.which == SDL_TOUCH_MOUSEID) continue;
                out.kind = e.type == SDL_MOUSEBUTTONDOWN ? WindowEvent::Kind::MouseDown
                                                         : WindowEvent::Kind::MouseUp;
                out.button = MouseButtonIndex(e.button.button);
                out.position = FromTopLeft(*impl_, e.button.x, e.button.y);
                break;
            case SDL_MOUSEWHEEL:
                out.kind = WindowEvent::Kind::MouseWheel;
                // These are wheel steps, not pixels. SDL's wheel y is already positive for
                // scrolling up, so it keeps its sign.
                out.delta = Vector2(static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                out.kind = e.type == SDL_FINGERDOWN ? WindowEvent::Kind::FingerDown
                           : e.type == SDL_FINGERUP ? WindowEvent::Kind::FingerUp
                                                    : WindowEvent::Kind::FingerMove;
                out.fingerId = static_cast<int64_t>(e.tfinger.fingerId);
                // Finger coordinates are fractions of the window, 0..1 from the top left, so they
                // are multiplied by the drawable size directly. On a 2000x1000 drawable, (0.25,
                // 0.2) becomes (500, 0.8 * 1000) = (500, 800).
                const float w = static_cast<float>(width()), h = static_cast<float>(height());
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

void Window::Present() {
    SDL_GL_SwapWindow(impl_->window);
}

void Window::ToggleFullscreen() {
    // This flag is what fullscreen() answers; SDL is not asked. The desktop variant of full screen
    // keeps the display's current mode, and 0 returns to a window.
    impl_->fullscreen = !impl_->fullscreen;
    SDL_SetWindowFullscreen(impl_->window, impl_->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void Window::SetCursorLocked(bool locked) {
    // Compared with SDL's own state rather than a stored copy, so repeated calls with the same
    // value cost no mode change.
    if ((SDL_GetRelativeMouseMode() == SDL_TRUE) != locked)
        SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
}

void Window::SetCursorVisible(bool visible) {
    // SDL_QUERY reads the cursor state without changing it.
    if ((SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE) != visible)
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool Window::fullscreen() const {
    return impl_->fullscreen;
}

int Window::width() const {
    int w = 0, h = 0;
    // Asked of SDL on each call, so there is no stored size to go stale after a resize or a
    // full-screen toggle.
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
    // SDL returns null when no video driver is initialised, and a std::string must not be built
    // from null.
    return name ? name : "";
}

std::string Window::glRenderer() const {
    // Needs a current GL context; without one glGetString may return null, which becomes an empty
    // string.
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "";
}

}  // namespace engine
