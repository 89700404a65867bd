#pragma once
// Dear ImGui over the window, used to draw the UI (internal to the renderer).

#include <filesystem>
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
    // The font is the content's (fonts/ under `contentDirectory`), else the system's, else
    // ImGui's own.
    static std::unique_ptr<UiLayer> Create(Window& window,
                                           const std::filesystem::path& contentDirectory,
                                           std::string& error);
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
