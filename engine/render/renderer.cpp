/*
 * Draws a scene's cameras, shadows, lines and UI with OpenGL, and can save the window's picture as
 * a PNG. Each frame turns the quality level into concrete limits, chooses the cameras, and gathers
 * the mesh instances of the shadow view and of every camera before one upload. The shadow map is
 * drawn next, then each camera's meshes and lines, then the picture is brought to the window where
 * it was drawn offscreen, and the UI goes on top. The GL objects are shared between frames, so
 * creating, drawing and destroying all need the same GL context current.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include <stb_image_write.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/runtime.h"
#include "engine/platform/gl.h"
#include "engine/platform/window.h"
#include "engine/platform/window_impl.h"
#include "engine/render/camera.h"
#include "engine/render/gl_program.h"
#include "engine/render/line_renderer.h"
#include "engine/render/mesh_batches.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_shaders.h"
#include "engine/render/render_target.h"
#include "engine/render/ui_layer.h"

namespace engine {

// Turns a quality level into values the renderer can use as they are, with out-of-range settings
// clamped. A shadow map size of 0 means no shadows, and DrawFrame tests for that.
RenderQuality RenderQualityFor(const QualityLevel& level) {
    RenderQuality q;
    q.shadowMapSize = level.shadows == ShadowQuality::Off    ? 0
                      : level.shadows == ShadowQuality::Hard ? 1024
                                                             : 2048;
    q.softShadows = level.shadows == ShadowQuality::Soft;
    q.drawDistance = std::max(level.drawDistance, 1.0f);
    // A quarter of the draw distance, up to 80: a draw distance of 200 gives 50, and 400 gives 80
    // instead of 100. A longer reach spreads the same map over more ground and makes shadows
    // coarser.
    q.shadowDistance = std::min(80.0f, q.drawDistance * 0.25f);
    q.resolutionScale = std::clamp(level.resolutionScale, 0.25f, 1.0f);
    q.msaaSamples = std::clamp(level.antiAliasing, 0, 8);
    // Smoothing and multisampling exclude each other, so the passes that present the scene never
    // have to combine them.
    q.smoothEdges = level.smoothEdges && q.msaaSamples == 0;
    return q;
}

namespace {

// The layout is described to GL in Create as attribute 0 (three floats) and attribute 1 (four
// floats), matching the inputs of kLineVertex; change all three together.
struct LineVertex {
    Vector3 position;
    Color color;
};

// Built from position and directions instead of by inverting the object's matrix, so the object's
// scale does not enter the view. Left-handed, to match the projections in DrawFrame.
glm::mat4 ViewMatrix(const Transform& t) {
    const Vector3 eye = t.position();
    return glm::lookAtLH(eye, eye + t.forward(), t.up());
}

}  // namespace

// The GL objects and the lists refilled each frame, which keep their capacity between frames. A GL
// name of 0 means the object has not been made, which lets the destructor run on a partly built
// Impl.
struct Renderer::Impl {
    // Not owned: the window must outlive the renderer, which reads its size each frame.
    Window* window = nullptr;
    std::array<GLuint, 3> meshPrograms{};  // without shadows, hard, soft
    GLuint depthProgram = 0, lineProgram = 0, presentProgram = 0;
    GLuint smoothProgram = 0, smoothUnscaledProgram = 0, smoothMarkProgram = 0;
    // Holds no attributes, since kPresentVertex makes its corners from gl_VertexID, but a core GL
    // profile refuses to draw without a vertex array bound.
    GLuint presentVao = 0;
    GLuint lineVao = 0, lineBuffer = 0;
    GLuint shadowFramebuffer = 0, shadowTexture = 0;
    // The size of the map now allocated, 0 when there is none; EnsureShadowMap compares against
    // it.
    int shadowSize = 0;
    // The scene target is what cameras draw into when not drawing straight to the window; the
    // resolve target exists only while the scene is multisampled.
    RenderTarget scene, resolve;
    std::unique_ptr<UiLayer> ui;
    std::unique_ptr<MeshBatches> batches;
    std::vector<LineVertex> lineVertices;
    // Points into the scene's own component, so an entry is good only for the frame that collected
    // it.
    struct LiveLine {
        const LineRenderer* line;
        glm::mat4 model;
    };
    std::vector<LiveLine> lines;  // this frame's, found once for every camera
    struct CameraView {
        Camera* camera;
        float depth;
        // Its view this frame, found before any is drawn: every view's moving meshes are
        // uploaded at once.
        int x = 0, y = 0, w = 1, h = 1;
        float farPlane = 1.0f;
        glm::mat4 viewProjection{1.0f};
        // Which GatherInstances call of this frame belongs to this camera, counted from 0;
        // DrawInstances takes it to find the instances again.
        size_t batchView = 0;
    };
    std::vector<CameraView> cameras;

    // The UI and batches go first, while the rest of the renderer's GL objects still exist. GL
    // ignores a name of 0 in its delete calls, so the unguarded ones also hold after a failed
    // Create.
    ~Impl() {
        ui.reset();
        batches.reset();
        glDeleteVertexArrays(1, &lineVao);
        glDeleteVertexArrays(1, &presentVao);
        glDeleteBuffers(1, &lineBuffer);
        if (shadowFramebuffer) glDeleteFramebuffers(1, &shadowFramebuffer);
        if (shadowTexture) glDeleteTextures(1, &shadowTexture);
        scene.Release();
        resolve.Release();
        for (GLuint program : meshPrograms) glDeleteProgram(program);
        glDeleteProgram(depthProgram);
        glDeleteProgram(lineProgram);
        glDeleteProgram(presentProgram);
        glDeleteProgram(smoothProgram);
        glDeleteProgram(smoothUnscaledProgram);
        glDeleteProgram(smoothMarkProgram);
    }

    // Remakes the depth texture and its framebuffer only when the size changes; size 0 just frees
    // them. Making a map leaves its framebuffer bound, so the caller must bind the target it wants
    // afterwards.
    void EnsureShadowMap(int size) {
        if (size == shadowSize) return;
        if (shadowFramebuffer) glDeleteFramebuffers(1, &shadowFramebuffer);
        if (shadowTexture) glDeleteTextures(1, &shadowTexture);
        shadowFramebuffer = shadowTexture = 0;
        shadowSize = size;
        if (size == 0) return;
        glGenTextures(1, &shadowTexture);
        glBindTexture(GL_TEXTURE_2D, shadowTexture);
        // 16-bit depth: over the light's 4 x shadowDistance of depth, a step is a few
        // millimetres, far under the lookup's bias; clearing, filling and reading half the
        // bytes of a 24-bit map saves a software rasteriser about a tenth of the high level.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_SHORT, nullptr);
        // With comparison on, linear filtering blends the results of comparing neighbouring
        // texels, not their depths. The soft mode of kMeshFragment places its four reads on that
        // assumption.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A sampler2DShadow needs comparison mode. A lookup gives 1, lit, where the tested depth
        // is at most the stored one, and 0 where something nearer to the light was drawn.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture,
                               0);
        // With no colour attachment, drawing and reading colour must both be turned off, or some
        // GL versions treat the framebuffer as incomplete.
        const GLenum none = GL_NONE;  // GL ES has glDrawBuffers only
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    }

    // Runs once per frame, before any BuildLines. Lines with fewer than two points have no segment
    // and are skipped, as are inactive ones and those of objects about to be destroyed.
    void CollectLines(Runtime& runtime) {
        lines.clear();
        for (const auto& object : runtime.objects()) {
            if (!object->activeInHierarchy() || object->destroyRequested()) continue;
            auto* line = object->GetComponent<LineRenderer>();
            if (!line || !line->isActiveAndEnabled() || line->points.size() < 2) continue;
            lines.push_back({line, object->transform().localToWorldMatrix()});
        }
    }

    // Camera-facing ribbons for this frame's lines (CollectLines), and thin ribbons for debug
    // lines.
    void BuildLines(const Vector3& eye, const RenderFrameOptions& options) {
        // Rebuilt for each camera, because a ribbon that faces one eye would be seen edge-on from
        // another.
        lineVertices.clear();
        auto ribbon = [&](const Vector3& a, const Vector3& b, float width, const Color& color) {
            const Vector3 along = b - a;
            // The cross product of the segment with the direction from the eye to its middle is at
            // right angles to both, so widening the segment along it turns the flat side to the
            // viewer.
            Vector3 side = glm::cross(along, (a + b) * 0.5f - eye);
            const float length = glm::length(side);
            // A segment of no length, or one pointing straight at the eye, gives no sideways
            // direction; it is dropped before the division below.
            if (length < 1e-6f) return;
            // Scaled to half the width, as it is applied both ways: a width of 0.2 puts the edges
            // 0.1 to either side.
            side *= 0.5f * width / length;
            // Two triangles, six vertices a ribbon; DrawFrame divides by six to count the
            // segments.
            for (const Vector3& p : {a - side, a + side, b + side, a - side, b + side, b - side})
                lineVertices.push_back({p, color});
        };
        for (const auto& [line, model] : lines) {
            for (size_t i = 0; i + 1 < line->points.size(); ++i) {
                // Points are in the object's local space, so they move, turn and scale with it,
                // while the width is in world units and ignores the object's scale.
                ribbon(Vector3(model * glm::vec4(line->points[i], 1.0f)),
                       Vector3(model * glm::vec4(line->points[i + 1], 1.0f)), line->width,
                       line->color);
            }
        }
        // Debug points are taken in separate pairs, not as a chain: five points make segments 0-1
        // and 2-3, and the odd last one is ignored.
        for (size_t i = 0; i + 1 < options.debugLines.size(); i += 2) {
            // The width grows with the distance of the first point, so a debug line keeps about
            // the same thickness on screen: 0.2 at 50 units, and no less than 0.004 up close.
            const float width = 0.004f * std::max(1.0f, glm::length(options.debugLines[i] - eye));
            ribbon(options.debugLines[i], options.debugLines[i + 1], width, options.debugLineColor);
        }
    }

    // Uploads and draws what BuildLines last made, and returns the number of draw calls, 0 or 1.
    // Needs the target, viewport and depth test already set by the caller.
    int DrawLines(const glm::mat4& viewProjection) {
        if (lineVertices.empty()) return 0;
        glUseProgram(lineProgram);
        glUniformMatrix4fv(glGetUniformLocation(lineProgram, "uViewProjection"), 1, GL_FALSE,
                           glm::value_ptr(viewProjection));
        glBindVertexArray(lineVao);
        // The array buffer binding is not part of the vertex array, so it is set again before the
        // upload. The buffer keeps its name when refilled, so the attribute setup from Create
        // stays valid.
        glBindBuffer(GL_ARRAY_BUFFER, lineBuffer);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(lineVertices.size() * sizeof(LineVertex)),
                     lineVertices.data(), GL_STREAM_DRAW);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Lines are still hidden by nearer meshes but write no depth, so translucent ribbons do
        // not cut holes in one another.
        glDepthMask(GL_FALSE);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(lineVertices.size()));
        // Must be turned back on: glClear obeys the depth mask, so the next camera's depth would
        // otherwise not be cleared.
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glBindVertexArray(0);
        return 1;
    }
};

// Needs the window's GL context current. It returns null as soon as a shader program or the UI
// cannot be made, and Impl's destructor then frees whatever exists. Targets and the shadow map are
// left to DrawFrame, which knows their sizes.
std::unique_ptr<Renderer> Renderer::Create(Window& window, std::string& error,
                                           const std::filesystem::path& contentDirectory) {
    auto impl = std::make_unique<Impl>();
    impl->window = &window;
    for (size_t mode = 0; mode < impl->meshPrograms.size(); ++mode) {
        // The position in meshPrograms is also the SHADOW_MODE value, and DrawFrame chooses by
        // that index: 0 without shadows, 1 hard, 2 soft.
        const std::string fragment =
            "#define SHADOW_MODE " + std::to_string(mode) + "\n" + kMeshFragment;
        impl->meshPrograms[mode] = BuildProgram("mesh", kMeshVertex, fragment.c_str(), error);
        if (!impl->meshPrograms[mode]) return nullptr;
    }
    impl->depthProgram = BuildProgram("shadow", kDepthVertex, kDepthFragment, error);
    if (!impl->depthProgram) return nullptr;
    impl->lineProgram = BuildProgram("line", kLineVertex, kLineFragment, error);
    if (!impl->lineProgram) return nullptr;
    impl->presentProgram = BuildProgram("present", kPresentVertex, kPresentFragment, error);
    if (!impl->presentProgram) return nullptr;
    impl->smoothProgram = BuildProgram("smooth edges", kPresentVertex, kSmoothFragment, error);
    if (!impl->smoothProgram) return nullptr;
    const std::string smoothUnscaled =
        std::string("#define SCENE_AT_WINDOW_SIZE\n") + kSmoothFragment;
    impl->smoothUnscaledProgram =
        BuildProgram("smooth edges", kPresentVertex, smoothUnscaled.c_str(), error);
    if (!impl->smoothUnscaledProgram) return nullptr;
    // The marking pass is used only when the scene has the window's size, so it is built with both
    // defines and reads the same texels as the blend that follows it.
    const std::string smoothMark =
        std::string("#define SCENE_AT_WINDOW_SIZE\n#define SMOOTH_MARK\n") + kSmoothFragment;
    impl->smoothMarkProgram =
        BuildProgram("smooth edges (marking)", kPresentVertex, smoothMark.c_str(), error);
    if (!impl->smoothMarkProgram) return nullptr;
    glGenVertexArrays(1, &impl->presentVao);
    impl->batches = std::make_unique<MeshBatches>();
    glGenVertexArrays(1, &impl->lineVao);
    // The vertex array records the buffer bound at each glVertexAttribPointer call, so both must
    // be bound before the attributes are described.
    glBindVertexArray(impl->lineVao);
    glGenBuffers(1, &impl->lineBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, impl->lineBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<void*>(offsetof(LineVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex),
                          reinterpret_cast<void*>(offsetof(LineVertex, color)));
    glBindVertexArray(0);
    impl->ui = UiLayer::Create(window, contentDirectory, error);
    if (!impl->ui) return nullptr;
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here and not in the header because deleting the Impl needs its full definition.
Renderer::~Renderer() = default;

// The gathers must come before the upload and the upload before any draw; the shadow map must be
// finished before the cameras that sample it. The statistics start again from zero and add up over
// all cameras of the frame.
void Renderer::DrawFrame(Runtime& runtime, const RenderFrameOptions& options) {
    Impl& r = *impl_;
    stats_ = {};
    RenderQuality quality = RenderQualityFor(options.quality);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Asking for more samples than GL supports would make allocating the target's storage fail.
    quality.msaaSamples = std::min(quality.msaaSamples, static_cast<int>(maxSamples));
    // A minimised window can report a size of 0, which would give empty targets and a division by
    // zero in the texel size.
    const int windowWidth = std::max(1, r.window->width());
    const int windowHeight = std::max(1, r.window->height());
    const int sceneWidth =
        std::max(1, static_cast<int>(static_cast<float>(windowWidth) * quality.resolutionScale));
    const int sceneHeight =
        std::max(1, static_cast<int>(static_cast<float>(windowHeight) * quality.resolutionScale));
    // At the window's size without anti-aliasing the scene is drawn straight into the window;
    // otherwise into the scene target, resolved and scaled to the window afterwards.
    const bool direct = sceneWidth == windowWidth && sceneHeight == windowHeight &&
                        quality.msaaSamples == 0 && !quality.smoothEdges;
    if (direct) {
        // Releasing also resets the framebuffer name to 0, which is the window, so binding the
        // scene's framebuffer below draws straight into it.
        r.scene.Release();
    } else {
        r.scene.Ensure(sceneWidth, sceneHeight, quality.msaaSamples, true);
    }
    if (quality.msaaSamples > 0) {
        // No depth is needed, since only colour is copied here. With 0 samples its colour is a
        // texture, which the present pass can sample.
        r.resolve.Ensure(sceneWidth, sceneHeight, 0, false);
    } else {
        r.resolve.Release();
    }

    r.cameras.clear();
    for (const auto& object : runtime.objects()) {
        if (!object->activeInHierarchy() || object->destroyRequested()) continue;
        if (auto* camera = object->GetComponent<Camera>(); camera && camera->isActiveAndEnabled())
            r.cameras.push_back({camera, camera->depth});
    }
    // Lower depths are drawn first and higher ones over them; the stable sort keeps cameras of
    // equal depth in object order, so they do not swap between frames.
    std::stable_sort(
        r.cameras.begin(), r.cameras.end(),
        [](const Impl::CameraView& a, const Impl::CameraView& b) { return a.depth < b.depth; });
    // Each camera clears its own rectangle, so what is drawn before the last camera that fills
    // the screen is never seen: the on-foot rig under the driving camera would cost a whole view.
    auto fillsScreen = [](const Impl::CameraView& view) {
        const Vector4 rect = glm::clamp(view.camera->rect, Vector4(0.0f), Vector4(1.0f));
        return rect.x <= 0.0f && rect.y <= 0.0f && rect.z >= 1.0f && rect.w >= 1.0f;
    };
    const auto last = std::find_if(r.cameras.rbegin(), r.cameras.rend(), fillsScreen);
    const bool oneFillsScreen = last != r.cameras.rend();
    // The reverse iterator's base is one past the camera found, so the step back keeps that camera
    // and erases those before it. With a full-screen camera at depths 0 and 1 and a corner view at
    // 2, the last two remain, and the front one fills the screen.
    if (oneFillsScreen) r.cameras.erase(r.cameras.begin(), std::prev(last.base()));
    stats_.cameras = static_cast<int>(r.cameras.size());

    // Meshes and lines are collected once for the frame; the gathers below then select from the
    // same collection for each view.
    r.batches->CollectMeshes(runtime);
    r.CollectLines(runtime);
    stats_.staticBuilds = r.batches->staticBuilds();

    // The direction must not have zero length, as normalising it would give NaN in the lighting
    // and the shadow matrix.
    const Vector3 lightDirection = glm::normalize(options.lighting.lightDirection);
    // Shadows follow the view the player sees: the camera that fills the screen (the driving
    // camera over the on-foot rig, which stays behind where the player got in), else the main one.
    Camera* mainCamera = oneFillsScreen ? r.cameras.front().camera : Camera::main(runtime);
    // With no main camera, shadows follow the topmost one; with no cameras at all it stays null
    // and shadows are off.
    if (!mainCamera && !r.cameras.empty()) mainCamera = r.cameras.back().camera;

    // The last frame ended with the depth test off, so the state is set afresh. The scissor test
    // must be off too, as it would limit the clears of the shadow map and the target.
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    // The shadow map covers a square around that camera's view.
    glm::mat4 lightViewProjection(1.0f);
    const bool shadows = quality.shadowMapSize > 0 && mainCamera;
    r.EnsureShadowMap(shadows ? quality.shadowMapSize : 0);
    if (shadows) {
        const Transform& t = mainCamera->transform();
        const float extent = quality.shadowDistance;
        // The square reaches one extent each way from a point half an extent ahead, so little of
        // it is spent behind the camera. With an extent of 80, light from straight above and a
        // level view along a world axis, it covers 40 units behind to 120 ahead.
        const Vector3 focus = t.position() + t.forward() * (extent * 0.5f);
        // A look-at matrix breaks down when its up vector is parallel to the view, so a nearly
        // vertical light uses forward instead.
        const Vector3 up = std::abs(lightDirection.y) > 0.99f ? vec3::forward : vec3::up;
        // The eye stands two extents back towards the light and the depth range is four, which
        // puts the focus in the middle: casters up to about two extents nearer the light still
        // reach the map.
        const glm::mat4 view = glm::lookAtLH(focus - lightDirection * (extent * 2.0f), focus, up);
        lightViewProjection =
            glm::orthoLH_NO(-extent, extent, -extent, extent, 0.1f, extent * 4.0f) * view;
        // Emissive meshes cast no shadow.
        r.batches->GatherInstances(focus, extent * 4.0f, lightViewProjection, true);
    }
    // Views are numbered in the order of the gathers. The shadow view, when there is one, was
    // gathered first and is 0, so cameras start at 1; otherwise they start at 0.
    size_t batchViews = shadows ? 1 : 0;
    for (Impl::CameraView& view : r.cameras) {
        const Camera& camera = *view.camera;
        const Vector4 rect = glm::clamp(camera.rect, Vector4(0.0f), Vector4(1.0f));
        // The rectangle is in fractions of the target with its origin at the bottom left, as GL
        // counts: x 0.5 in a target 1280 wide starts at pixel 640. The minimum of one pixel keeps
        // the aspect ratio below from dividing by zero.
        view.x = static_cast<int>(rect.x * static_cast<float>(sceneWidth));
        view.y = static_cast<int>(rect.y * static_cast<float>(sceneHeight));
        view.w = std::max(1, static_cast<int>(rect.z * static_cast<float>(sceneWidth)));
        view.h = std::max(1, static_cast<int>(rect.w * static_cast<float>(sceneHeight)));
        // The quality's draw distance shortens the camera's own far plane, but never below twice
        // the near plane, so the projection keeps a valid depth range.
        view.farPlane = std::max(camera.nearClipPlane * 2.0f,
                                 std::min(camera.farClipPlane, quality.drawDistance));
        const glm::mat4 projection =
            glm::perspectiveLH_NO(glm::radians(camera.fieldOfView),
                                  static_cast<float>(view.w) / static_cast<float>(view.h),
                                  camera.nearClipPlane, view.farPlane);
        view.viewProjection = projection * ViewMatrix(camera.transform());
        // Only camera gathers are added, so a mesh seen by two cameras counts twice and shadow
        // casters are left out.
        stats_.meshesDrawn += r.batches->GatherInstances(camera.transform().position(),
                                                         view.farPlane, view.viewProjection, false);
        view.batchView = batchViews++;
    }
    // One upload for the views of the whole frame; a gather made after this would not be in it.
    r.batches->UploadInstances();

    if (shadows) {
        glBindFramebuffer(GL_FRAMEBUFFER, r.shadowFramebuffer);
        glViewport(0, 0, quality.shadowMapSize, quality.shadowMapSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUseProgram(r.depthProgram);
        glUniformMatrix4fv(glGetUniformLocation(r.depthProgram, "uLightViewProjection"), 1,
                           GL_FALSE, glm::value_ptr(lightViewProjection));
        // Pushes the stored depths away from the light, more on steep slopes, so that lit surfaces
        // do not shadow themselves. Turned off after the pass, or it would shift the scene's
        // depths as well.
        glEnable(GL_POLYGON_OFFSET_FILL);
        // The constant part as 4 steps of a 24-bit depth (a 16-bit map's step is 256 of them).
        glPolygonOffset(2.0f, 4.0f / 256.0f);
        stats_.drawCalls += r.batches->DrawInstances(0, true);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }

    // The scene's target is bound once the shadow map is drawn: a software rasteriser
    // finishes the work queued for a framebuffer when another is bound. A first camera over
    // the whole target clears it all; otherwise what no camera covers is cleared first.
    glBindFramebuffer(GL_FRAMEBUFFER, r.scene.framebuffer);
    glViewport(0, 0, sceneWidth, sceneHeight);
    const auto coversTarget = [](const Camera& camera) {
        const Vector4 rect = glm::clamp(camera.rect, Vector4(0.0f), Vector4(1.0f));
        return rect.x <= 0.0f && rect.y <= 0.0f && rect.z >= 1.0f && rect.w >= 1.0f;
    };
    // Without this clear, areas that no camera covers would keep an earlier frame's picture.
    if (r.cameras.empty() || !coversTarget(*r.cameras.front().camera)) {
        glClearColor(0.08f, 0.08f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    for (const Impl::CameraView& view : r.cameras) {
        Camera& camera = *view.camera;
        const Transform& t = camera.transform();
        const int x = view.x, y = view.y, w = view.w, h = view.h;
        glViewport(x, y, w, h);
        // A clear of the whole target is one the rasteriser does per tile as it starts it.
        if (coversTarget(camera)) {
            glDisable(GL_SCISSOR_TEST);
        } else {
            glEnable(GL_SCISSOR_TEST);
            // The viewport does not limit glClear, only the scissor does; without it a small view
            // would wipe the cameras drawn before it.
            glScissor(x, y, w, h);
        }
        const Color& bg = camera.backgroundColor;
        glClearColor(bg.r, bg.g, bg.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        const float farPlane = view.farPlane;
        const glm::mat4& viewProjection = view.viewProjection;
        const Vector3 eye = t.position();

        const GLuint p = r.meshPrograms[shadows ? (quality.softShadows ? 2 : 1) : 0];
        glUseProgram(p);
        glUniformMatrix4fv(glGetUniformLocation(p, "uViewProjection"), 1, GL_FALSE,
                           glm::value_ptr(viewProjection));
        glUniformMatrix4fv(glGetUniformLocation(p, "uLightViewProjection"), 1, GL_FALSE,
                           glm::value_ptr(lightViewProjection));
        glUniform3fv(glGetUniformLocation(p, "uLightDirection"), 1, glm::value_ptr(lightDirection));
        glUniform3fv(glGetUniformLocation(p, "uLightColor"), 1,
                     glm::value_ptr(Vector3(options.lighting.lightColor)));
        glUniform3fv(glGetUniformLocation(p, "uAmbient"), 1,
                     glm::value_ptr(Vector3(options.lighting.ambientColor)));
        glUniform3fv(glGetUniformLocation(p, "uFogColor"), 1,
                     glm::value_ptr(Vector3(options.lighting.fogColor)));
        // Fog starts at a fraction of the far plane and is complete at it, so meshes fade out
        // before they are clipped: a fraction of 0.6 with a far plane of 300 starts at 180.
        glUniform1f(glGetUniformLocation(p, "uFogStart"),
                    farPlane * options.lighting.fogStartFraction);
        glUniform1f(glGetUniformLocation(p, "uFogEnd"), farPlane);
        glUniform3fv(glGetUniformLocation(p, "uCameraPosition"), 1, glm::value_ptr(eye));
        // The program without shadows does not use the shadow uniforms; their location is then -1,
        // which GL ignores, so all three programs can share this code.
        glUniform1i(glGetUniformLocation(p, "uShadowMap"), 0);
        glUniform1f(glGetUniformLocation(p, "uShadowTexel"),
                    shadows ? 1.0f / static_cast<float>(quality.shadowMapSize) : 0.0f);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, shadows ? r.shadowTexture : 0);
        stats_.drawCalls += r.batches->DrawInstances(view.batchView, false);

        // After the meshes, because the lines blend with the colours beneath and are tested
        // against the meshes' depth.
        r.BuildLines(eye, options);
        // Counts ribbon segments, not line components, and counts them again for each camera.
        stats_.lines += static_cast<int>(r.lineVertices.size() / 6);
        stats_.drawCalls += r.DrawLines(viewProjection);
    }
    // A last camera with a partial rectangle leaves its scissor on, which would cut the picture
    // presented below.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);

    // Resolve the anti-aliased scene, then scale it to the window.
    if (!direct) {
        GLuint sceneTexture = r.scene.color;
        if (quality.msaaSamples > 0) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, r.scene.framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.resolve.framebuffer);
            // A multisampled renderbuffer cannot be sampled as a texture, so it is resolved first,
            // at equal size; the scaling is left to the present pass.
            glBlitFramebuffer(0, 0, sceneWidth, sceneHeight, 0, 0, sceneWidth, sceneHeight,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
            sceneTexture = r.resolve.color;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, windowWidth, windowHeight);
        const bool unscaled = sceneWidth == windowWidth && sceneHeight == windowHeight;
        const GLuint present = !quality.smoothEdges ? r.presentProgram
                               : unscaled           ? r.smoothUnscaledProgram
                                                    : r.smoothProgram;
        glUseProgram(present);
        glUniform1i(glGetUniformLocation(present, "uScene"), 0);
        if (quality.smoothEdges) {
            // The size of a texel of the scene, not of the window, since the shader steps through
            // the scene's texture.
            glUniform2f(glGetUniformLocation(present, "uTexel"),
                        1.0f / static_cast<float>(sceneWidth),
                        1.0f / static_cast<float>(sceneHeight));
        }
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, sceneTexture);
        glBindVertexArray(r.presentVao);
        const bool marked = present == r.smoothUnscaledProgram;
        if (marked) {
            // The picture and its edges marked in the window's depth (every pixel written),
            // then the blend where marked: blocks of flat pixels fail the early depth test and
            // are not shaded.
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_TRUE);
            // The window's depth has not been cleared for this, so the marking must write every
            // pixel whatever is there: 0 at edges and 1 on flat areas.
            glDepthFunc(GL_ALWAYS);
            glUseProgram(r.smoothMarkProgram);
            // The marking variant returns before it reaches uTexel, so that needs no value here.
            glUniform1i(glGetUniformLocation(r.smoothMarkProgram, "uScene"), 0);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            ++stats_.drawCalls;
            glDepthMask(GL_FALSE);
            // The triangle's z of 0 becomes a depth of 0.5, which is greater than the 0 of an edge
            // but not the 1 of a flat area. Depth writes are off to keep the marks as they are.
            glDepthFunc(GL_GREATER);
            // Uniforms belong to their program, so those set on it above still hold after the
            // switch.
            glUseProgram(present);
        }
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++stats_.drawCalls;
        if (marked) {
            // The next frame's scene relies on nearer-wins testing and on depth writes, and sets
            // neither itself.
            glDepthFunc(GL_LESS);
            glDepthMask(GL_TRUE);
            glDisable(GL_DEPTH_TEST);
        }
        glBindVertexArray(0);
    }
    // A scene drawn straight into the window can leave the viewport at the last camera's
    // rectangle; the UI needs the whole window.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);

    stats_.drawCalls += r.ui->Draw(options.paintUi);
}

// Blocks until GL has finished all commands issued so far, so it stalls the caller if used in
// every frame.
void Renderer::WaitForGpu() {
    glFinish();
}

// Reads the back buffer, so call it after DrawFrame and before the window swaps its buffers, when
// the contents become undefined. Returns false and sets the error if the file cannot be written.
bool Renderer::SaveScreenshot(const std::filesystem::path& file, std::string& error) {
    const int w = impl_->window->width(), h = impl_->window->height();
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;  // the window has no transparency
    // The result is not checked here: if the directory cannot be made, writing the file fails
    // below and reports it.
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // GL rows run bottom-up; PNG rows top-down.
    const size_t stride = static_cast<size_t>(w) * 4;
    std::vector<unsigned char> flipped(pixels.size());
    for (size_t row = 0; row < static_cast<size_t>(h); ++row) {
        // With a height of 3, output row 0 takes GL row 2, row 1 stays and row 2 takes row 0.
        std::copy_n(pixels.data() + (static_cast<size_t>(h) - 1 - row) * stride, stride,
                    flipped.data() + row * stride);
    }
    if (!stbi_write_png(file.string().c_str(), w, h, 4, flipped.data(), static_cast<int>(stride))) {
        error = "cannot write screenshot " + file.string();
        return false;
    }
    return true;
}

}  // namespace engine
