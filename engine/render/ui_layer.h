#pragma once
// Dear ImGui over the window, used to draw the UI (internal to the renderer).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/ui_canvas.h"

struct ImGuiContext;
struct ImFont;

namespace engine {

class Window;

class UiLayer {
public:
    static std::unique_ptr<UiLayer> Create(Window& window, std::string& error);
    ~UiLayer();
    // One ImGui frame: `paint` draws through a canvas onto the screen's background list.
    // Returns the number of draw calls it made.
    int Draw(const std::function<void(UiCanvas&)>& paint);

private:
    UiLayer() = default;
    Window* window_ = nullptr;
    ImGuiContext* context_ = nullptr;
    std::vector<ImFont*> fonts_;  // one face baked at rising sizes: texts stay sharp when large
};

}  // namespace engine
