#pragma once
// The renderer: draws the runtime's scene through every enabled Camera in depth order, then
// the UI on top. Drawing reads the scene and never changes it.
//
// Per frame: one shadow map from the directional light around the main camera (when the
// quality level has shadows), then for each camera its viewport rectangle cleared to its
// background colour and every MeshRenderer within draw distance, lit by the light and the
// ambient term and fogged towards the draw distance; then LineRenderers as camera-facing
// ribbons, unlit (tracers, laser sights), and debug lines. The scene is drawn at the
// quality level's resolution scale and anti-aliasing (multisampled, or edges smoothed as it
// is scaled), then scaled to the window.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/quality.h"
#include "engine/render/ui_canvas.h"

namespace engine {

class Runtime;
class Window;

// What a quality level (engine/core/quality.h) draws.
struct RenderQuality {
    int shadowMapSize = 0;         // [Units: px] 0: no shadows
    bool softShadows = false;      // filtered shadow edges
    float shadowDistance = 0.0f;   // [Units: m] half-size of the shadowed area around the camera
    float drawDistance = 150.0f;   // [Units: m] nothing beyond; fog ends here
    float resolutionScale = 1.0f;  // [Limit: 0.25..1] scene resolution relative to the window
    int msaaSamples = 0;           // anti-aliasing samples; 0 for none
    bool smoothEdges = false;      // anti-aliasing by filtering the finished picture
};
RenderQuality RenderQualityFor(const QualityLevel& level);

struct RenderLighting {
    Vector3 lightDirection{-0.35f, -1.0f,
                           0.45f};  // the way the light travels (normalised when used)
    Color lightColor{1.0f, 0.96f, 0.88f, 1.0f};
    Color ambientColor{0.38f, 0.42f, 0.5f, 1.0f};
    Color fogColor{0.62f, 0.7f, 0.8f, 1.0f};
    float fogStartFraction = 0.45f;  // of the draw distance
};

struct RenderFrameOptions {
    QualityLevel quality;
    RenderLighting lighting;
    std::vector<Vector3> debugLines;  // world-space segments as pairs of points
    Color debugLineColor{0.1f, 1.0f, 0.4f, 1.0f};
    std::function<void(UiCanvas&)> paintUi;  // draws the UI over the scene
};

class Renderer {
public:
    // Needs the window's GL context current; null with the reason when shaders fail. The UI's
    // font comes from `contentDirectory` (fonts/), else from the system.
    static std::unique_ptr<Renderer> Create(Window& window, std::string& error,
                                            const std::filesystem::path& contentDirectory = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws one frame into the window's back buffer (the window presents it).
    void DrawFrame(Runtime& runtime, const RenderFrameOptions& options);
    // Blocks until the GPU has finished the frame (benchmarks time whole frames).
    void WaitForGpu();
    // Writes the frame last drawn (before Present) as a PNG; false with the reason.
    bool SaveScreenshot(const std::filesystem::path& file, std::string& error);

    struct Stats {
        int cameras = 0;
        int meshesDrawn = 0;
        int lines = 0;
        int drawCalls = 0;     // every draw of the frame: shadow map, cameras, lines and UI
        int staticBuilds = 0;  // uploads of the meshes that hold still, since the renderer began
    };
    const Stats& lastFrameStats() const { return stats_; }

    struct Impl;

private:
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    Stats stats_;
};

}  // namespace engine
