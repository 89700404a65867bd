#pragma once
// The window's SDL side, shared by the window and the renderer's UI layer (internal).

#include <SDL.h>

#include "engine/render/window.h"

namespace engine {

struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool fullscreen = false;
    ~Impl();
};

}  // namespace engine
