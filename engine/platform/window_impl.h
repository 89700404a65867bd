#pragma once
// The window's SDL side, shared by the window and the renderer's UI layer (internal to
// the platform and the renderer).

#include <SDL.h>

#include "engine/platform/window.h"

namespace engine {

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool fullscreen = false;
    ~Impl();
};

}  // namespace engine
