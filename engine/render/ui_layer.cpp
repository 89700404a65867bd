/*
 * Draws the UI through Dear ImGui, used here as a plain 2D drawing back end over an SDL window
 * with OpenGL. Create makes an ImGui context, loads one font at several sizes, then starts the
 * SDL2 and OpenGL3 back ends; the destructor shuts those down in reverse order. Each Draw opens an
 * ImGui frame, wraps the background draw list in a canvas that lives for that call, passes it to
 * the paint callback and renders what was collected. The current ImGui context is global state, so
 * Draw and the destructor select the layer's own before touching ImGui.
 */
#include "engine/render/ui_layer.h"

#include <algorithm>
#include <filesystem>

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "engine/platform/platform.h"
#include "engine/platform/window.h"
#include "engine/platform/window_impl.h"

namespace engine {
namespace {

// The content's font (a free font shipped with the game, so every platform draws the same
// letters); the system's copy of it where the content has none; ImGui's bitmap font otherwise.
constexpr const char* kContentFontFile = "fonts/DejaVuSans-Bold.ttf";
// Tried in this order after the content's font; the first file that yields a face ends the search.
constexpr const char* kSystemFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};
// Must stay in rising order, because Text takes the first size that is not below the one it needs.
// A 20 px text uses the 36 px face, and a text above 128 px ends on the 128 px face.
constexpr float kFontBakeSizes[] = {18.0f, 36.0f, 72.0f, 128.0f};

ImU32 ToImColor(const Color& c) {
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, std::clamp(c.a, 0.0f, 1.0f)));
}

// Borrows the draw list and the font vector by reference, so it must not outlive the Draw call
// that makes it. Coordinates arrive with y up and are flipped against height_. Shapes and texts
// with an alpha of zero or less add no geometry.
class ImGuiCanvas : public UiCanvas {
public:
    ImGuiCanvas(ImDrawList& list, const std::vector<ImFont*>& fonts, float width, float height)
        : list_(list), fonts_(fonts), width_(width), height_(height) {}

    float screenWidth() const override { return width_; }
    float screenHeight() const override { return height_; }

    void FillRect(const ScreenRect& r, const Color& color, float rounding) override {
        if (color.a <= 0.0f) return;
        list_.AddRectFilled(TopLeft(r), BottomRight(r), ToImColor(color), rounding);
    }
    void StrokeRect(const ScreenRect& r, const Color& color, float thickness) override {
        if (color.a <= 0.0f) return;
        list_.AddRect(TopLeft(r), BottomRight(r), ToImColor(color), 0.0f, 0, thickness);
    }
    void FillCircle(const Vector2& center, float radius, const Color& color) override {
        if (color.a <= 0.0f) return;
        list_.AddCircleFilled(ImVec2(center.x, height_ - center.y), radius, ToImColor(color), 32);
    }
    void FillTriangle(const Vector2& a, const Vector2& b, const Vector2& c,
                      const Color& color) override {
        if (color.a <= 0.0f) return;
        // ImGui fills clockwise triangles on screen (y down); either winding is taken here.
        const float turn = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        const Vector2& second = turn > 0.0f ? b : c;
        const Vector2& third = turn > 0.0f ? c : b;
        list_.AddTriangleFilled(ImVec2(a.x, height_ - a.y), ImVec2(second.x, height_ - second.y),
                                ImVec2(third.x, height_ - third.y), ToImColor(color));
    }
    void Text(const ScreenRect& r, std::string_view text, const Color& color, float fontSize,
              TextAnchor align) override {
        if (color.a <= 0.0f || text.empty()) return;
        ImFont* font = ImGui::GetFont();
        // The smallest baked size at or above the text's, so glyphs are only ever scaled down.
        for (ImFont* baked : fonts_) {
            // Assigned before the test, so a text larger than every baked size keeps the last
            // face. With no baked fonts the loop does not run and ImGui's current font stays.
            font = baked;
            if (baked->FontSize >= fontSize) break;
        }
        const char* begin = text.data();
        const char* end = text.data() + text.size();
        // ImGui takes a wrap width of 0 as no wrapping at all, so an empty rectangle still gets a
        // width of one pixel.
        const float wrap = std::max(r.width, 1.0f);
        // Measured with the same font, size and wrap as the drawing below, so the height covers
        // all wrapped lines and the block can be aligned as a whole.
        const ImVec2 size = font->CalcTextSizeA(fontSize, FLT_MAX, wrap, begin, end);
        const ImVec2 topLeft = TopLeft(r);
        // The anchor's number is read as row * 3 + column, so the enum's order matters: 5 gives
        // column 2 and row 1, which is right and middle.
        const int column = static_cast<int>(align) % 3;  // left, centre, right
        const int row = static_cast<int>(align) / 3;     // upper, middle, lower
        const float x = topLeft.x + (column == 0   ? 0.0f
                                     : column == 1 ? (r.width - size.x) * 0.5f
                                                   : r.width - size.x);
        // Text is not clipped to its rectangle. A 30 px block centred in a 20 px rectangle gets an
        // offset of -5 and sticks out by 5 px above and below.
        const float y = topLeft.y + (row == 0   ? 0.0f
                                     : row == 1 ? (r.height - size.y) * 0.5f
                                                : r.height - size.y);
        list_.AddText(font, fontSize, ImVec2(x, y), ToImColor(color), begin, end, wrap);
    }

private:
    // The top edge is y + height in UI coordinates. On a 720 px high screen, a rectangle with y
    // 100 and height 50 runs from 720 - 150 = 570 down to 720 - 100 = 620.
    ImVec2 TopLeft(const ScreenRect& r) const { return ImVec2(r.x, height_ - (r.y + r.height)); }
    ImVec2 BottomRight(const ScreenRect& r) const { return ImVec2(r.x + r.width, height_ - r.y); }

    ImDrawList& list_;
    const std::vector<ImFont*>& fonts_;
    float width_, height_;
};

}  // namespace

std::unique_ptr<UiLayer> UiLayer::Create(Window& window,
                                         const std::filesystem::path& contentDirectory,
                                         std::string& error) {
    std::unique_ptr<UiLayer> layer(new UiLayer());
    layer->window_ = &window;
    IMGUI_CHECKVERSION();
    layer->context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(layer->context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini beside the game
    io.LogFilename = nullptr;
    std::vector<std::string> fontFiles;
    // An empty directory would turn the content font into a path relative to the working
    // directory, so it is left out.
    if (!contentDirectory.empty())
        fontFiles.push_back((contentDirectory / kContentFontFile).string());
    fontFiles.insert(fontFiles.end(), std::begin(kSystemFontFiles), std::end(kSystemFontFiles));
    for (const std::string& file : fontFiles) {
        std::error_code ec;
        // The error_code form reports a path that cannot be examined as absent instead of
        // throwing, and the search moves on.
        if (!std::filesystem::exists(file, ec)) continue;
        for (float size : kFontBakeSizes) {
            if (ImFont* font = io.Fonts->AddFontFromFileTTF(file.c_str(), size))
                layer->fonts_.push_back(font);
        }
        // Stopping at the first usable file keeps fonts_ to one typeface in rising sizes. If no
        // file works it stays empty, and ImGui supplies its default font.
        if (!layer->fonts_.empty()) break;
    }
    if (!ImGui_ImplSDL2_InitForOpenGL(window.impl().window, window.impl().context)) {
        error = "cannot start the UI layer on the window";
        return nullptr;
    }
    if (!ImGui_ImplOpenGL3_Init(platform::UiShaderVersion())) {
        error = "cannot start the UI layer's OpenGL drawing";
        ImGui_ImplSDL2_Shutdown();
        return nullptr;
    }
    return layer;
}

// The OpenGL back end deletes its GL objects here and window_ is only borrowed, so the window and
// its GL context must outlive the layer.
UiLayer::~UiLayer() {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context_);
}

int UiLayer::Draw(const std::function<void(UiCanvas&)>& paint) {
    ImGui::SetCurrentContext(context_);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // Draw in drawable pixels, the UI's own units.
    const float width = static_cast<float>(window_->width()),
                height = static_cast<float>(window_->height());
    // Has to come after the SDL2 back end's NewFrame, which fills in the window's size, and before
    // ImGui::NewFrame, which reads it. For a 1280x720 window with a 2560x1440 drawable, the size
    // becomes 2560x1440 at scale 1.
    io.DisplaySize = ImVec2(width, height);
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    ImGui::NewFrame();
    // Without a painter the frame is still opened and rendered, since ImGui wants each NewFrame
    // closed.
    if (paint) {
        ImGuiCanvas canvas(*ImGui::GetBackgroundDrawList(), fonts_, width, height);
        paint(canvas);
    }
    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    ImGui_ImplOpenGL3_RenderDrawData(data);
    int draws = 0;
    // Counts ImGui's draw commands, not canvas calls: neighbouring shapes with the same texture
    // and clip rectangle share one command.
    for (int i = 0; i < data->CmdListsCount; ++i) draws += data->CmdLists[i]->CmdBuffer.Size;
    return draws;
}

}  // namespace engine
