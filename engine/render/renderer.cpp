#include "engine/render/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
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
#include "engine/render/mesh_renderer.h"
#include "engine/render/mesh_shapes.h"
#include "engine/render/ui_layer.h"

namespace engine {

RenderQuality RenderQualityFor(const QualityLevel& level) {
    RenderQuality q;
    q.shadowMapSize = level.shadows == ShadowQuality::Off    ? 0
                      : level.shadows == ShadowQuality::Hard ? 1024
                                                             : 2048;
    q.softShadows = level.shadows == ShadowQuality::Soft;
    q.drawDistance = std::max(level.drawDistance, 1.0f);
    q.shadowDistance = std::min(80.0f, q.drawDistance * 0.25f);
    q.resolutionScale = std::clamp(level.resolutionScale, 0.25f, 1.0f);
    q.msaaSamples = std::clamp(level.antiAliasing, 0, 8);
    return q;
}

namespace {

constexpr int kShapeCount = 6;
constexpr int kStillFrames = 300;         // drawn the same this long (5 s): a static mesh
constexpr int kStaticRebuildFrames = 60;  // meshes come to rest join the static set this often
constexpr size_t kChunkSize = 16;         // static instances culled together
constexpr float kCellSize = 16.0f;        // [Units: m] static instances sorted by these squares

// Per-instance attributes: model matrix (4 columns), colour, emissive flag.
struct Instance {
    glm::mat4 model;
    Color color;
    float emissive;
};

struct LineVertex {
    Vector3 position;
    Color color;
};

const char* kMeshVertex = R"(layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 iModel;
layout(location = 6) in vec4 iColor;
layout(location = 7) in float iEmissive;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out float vEmissive;
out vec4 vLightSpace;
void main() {
    vec4 world = iModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    // For a rotation times a scale, the inverse transpose is the model matrix over the
    // squared scale: no matrix inverse per vertex.
    vec3 scale2 = vec3(dot(iModel[0].xyz, iModel[0].xyz), dot(iModel[1].xyz, iModel[1].xyz),
                       dot(iModel[2].xyz, iModel[2].xyz));
    vNormal = mat3(iModel) * (aNormal / max(scale2, vec3(1e-12)));
    vColor = iColor;
    vEmissive = iEmissive;
    vLightSpace = uLightViewProjection * world;
    gl_Position = uViewProjection * world;
}
)";

const char* kMeshFragment = R"(in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in float vEmissive;
in vec4 vLightSpace;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
uniform vec3 uCameraPosition;
uniform int uShadowMode;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
out vec4 fragColor;
float Lit() {
    if (uShadowMode == 0) return 1.0;
    vec3 p = vLightSpace.xyz / vLightSpace.w * 0.5 + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    float bias = 0.0015;
    if (uShadowMode == 1) return texture(uShadowMap, vec3(p.xy, p.z - bias));
    float sum = 0.0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            sum += texture(uShadowMap, vec3(p.xy + vec2(x, y) * uShadowTexel, p.z - bias));
    return sum / 9.0;
}
void main() {
    vec3 color = vColor.rgb;
    if (vEmissive < 0.5) {
        vec3 n = normalize(vNormal);
        float diffuse = max(dot(n, -uLightDirection), 0.0);
        color = vColor.rgb * (uAmbient + uLightColor * diffuse * Lit());
        float distance = length(vWorld - uCameraPosition);
        float fog = clamp((distance - uFogStart) / max(uFogEnd - uFogStart, 0.001), 0.0, 1.0);
        color = mix(color, uFogColor, fog);
    }
    fragColor = vec4(color, vColor.a);
}
)";

const char* kDepthVertex = R"(layout(location = 0) in vec3 aPosition;
layout(location = 2) in mat4 iModel;
uniform mat4 uLightViewProjection;
void main() { gl_Position = uLightViewProjection * iModel * vec4(aPosition, 1.0); }
)";

const char* kDepthFragment = R"(void main() {}
)";

// One triangle over the whole window, sampling the scene's texture.
const char* kPresentVertex = R"(out vec2 vUv;
void main() {
    vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
    vUv = corner * 0.5;
    gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}
)";

const char* kPresentFragment = R"(in vec2 vUv;
uniform sampler2D uScene;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uScene, vUv).rgb, 1.0); }
)";

const char* kLineVertex = R"(layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProjection;
out vec4 vColor;
void main() { vColor = aColor; gl_Position = uViewProjection * vec4(aPosition, 1.0); }
)";

const char* kLineFragment = R"(in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

struct GpuMesh {
    GLuint vao = 0, vertexBuffer = 0, indexBuffer = 0, instanceBuffer = 0;
    GLuint staticVao = 0, staticBuffer = 0;  // the meshes that hold still
    GLsizei indexCount = 0;
};

// A mesh as drawn this frame, with its bounding sphere.
struct DrawnMesh {
    Instance instance;
    Vector3 center;
    float radius;
    bool inStatic;
};

// What the renderer remembers of a MeshRenderer between frames, to notice that it holds still.
struct TrackedMesh {
    DrawnMesh drawn;
    size_t order = 0;        // its place in the walk of the scene this frame
    uint64_t seenFrame = 0;  // the last frame it was drawn in
    int stillFrames = 0;     // frames in a row it was drawn the same
    size_t shape = 0;
    int leftStatic = 0;  // times it changed after joining the static set: it waits longer
    bool Resting() const {
        return stillFrames >= (kStillFrames << std::min(leftStatic, 5)) &&
               drawn.instance.emissive == 0.0f;
    }
};

// Consecutive static instances of one shape (in scene order) and the box around them.
struct StaticChunk {
    Vector3 min, max;
    uint32_t first, count;
};

// An offscreen target. Multisampled (samples > 0): colour and depth renderbuffers, resolved
// by a blit. Otherwise its colour is a texture, which the window samples to scale it: a
// shaded triangle over the window costs a software rasteriser a fraction of a scaling blit.
struct RenderTarget {
    GLuint framebuffer = 0, color = 0, depth = 0;
    bool colorIsTexture = false;
    int width = 0, height = 0, samples = 0;

    void Release() {
        if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
        if (color && colorIsTexture) glDeleteTextures(1, &color);
        if (color && !colorIsTexture) glDeleteRenderbuffers(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
        *this = {};
    }
    void Ensure(int w, int h, int s, bool withDepth) {
        if (framebuffer && w == width && h == height && s == samples && (depth != 0) == withDepth)
            return;
        Release();
        width = w;
        height = h;
        samples = s;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        colorIsTexture = s == 0;
        if (colorIsTexture) {
            glGenTextures(1, &color);
            glBindTexture(GL_TEXTURE_2D, color);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        } else {
            glGenRenderbuffers(1, &color);
            glBindRenderbuffer(GL_RENDERBUFFER, color);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_RGBA8, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        }
        if (withDepth) {
            glGenRenderbuffers(1, &depth);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, s, GL_DEPTH_COMPONENT24, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        }
    }
};

glm::mat4 ViewMatrix(const Transform& t) {
    const Vector3 eye = t.position();
    return glm::lookAtLH(eye, eye + t.forward(), t.up());
}

}  // namespace

struct Renderer::Impl {
    Window* window = nullptr;
    GLuint meshProgram = 0, depthProgram = 0, lineProgram = 0, presentProgram = 0;
    GLuint presentVao = 0;
    std::array<GpuMesh, kShapeCount> meshes;
    GLuint lineVao = 0, lineBuffer = 0;
    GLuint shadowFramebuffer = 0, shadowTexture = 0;
    int shadowSize = 0;
    RenderTarget scene, resolve;
    std::unique_ptr<UiLayer> ui;

    std::array<std::vector<Instance>, kShapeCount> instances;  // this view's moving meshes
    struct Run {
        uint32_t first, count;
    };
    std::array<std::vector<Run>, kShapeCount> staticRuns;  // this view's static instances
    std::unordered_map<const MeshRenderer*, TrackedMesh> tracked;
    std::array<std::vector<const TrackedMesh*>, kShapeCount> moving;
    std::array<std::vector<StaticChunk>, kShapeCount> staticChunks;
    uint64_t frameNumber = 0;
    int framesSinceStaticBuild = 0;
    bool staticStale = false;
    struct {
        int staticBuilds = 0;
    } stats;
    std::vector<LineVertex> lineVertices;
    struct LiveLine {
        const LineRenderer* line;
        glm::mat4 model;
    };
    std::vector<LiveLine> lines;  // this frame's, found once for every camera
    struct CameraView {
        Camera* camera;
        float depth;
    };
    std::vector<CameraView> cameras;

    ~Impl() {
        ui.reset();
        for (GpuMesh& m : meshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vertexBuffer);
            glDeleteBuffers(1, &m.indexBuffer);
            glDeleteBuffers(1, &m.instanceBuffer);
            glDeleteVertexArrays(1, &m.staticVao);
            glDeleteBuffers(1, &m.staticBuffer);
        }
        glDeleteVertexArrays(1, &lineVao);
        glDeleteVertexArrays(1, &presentVao);
        glDeleteBuffers(1, &lineBuffer);
        if (shadowFramebuffer) glDeleteFramebuffers(1, &shadowFramebuffer);
        if (shadowTexture) glDeleteTextures(1, &shadowTexture);
        scene.Release();
        resolve.Release();
        glDeleteProgram(meshProgram);
        glDeleteProgram(depthProgram);
        glDeleteProgram(lineProgram);
        glDeleteProgram(presentProgram);
    }

    // Per-instance attributes of the bound vertex array: model matrix, colour, emissive flag.
    static void EnableInstanceAttributes() {
        for (GLuint location = 2; location <= 7; ++location) {
            glEnableVertexAttribArray(location);
            glVertexAttribDivisor(location, 1);
        }
    }
    // Points the bound vertex array's instance attributes at `buffer` from `first` on (GL ES
    // 3.0 has no base instance for a draw: a run of instances is chosen by its offset).
    static void PointInstanceAttributes(GLuint buffer, size_t first) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        const size_t base = first * sizeof(Instance);
        for (GLuint column = 0; column < 4; ++column) {
            glVertexAttribPointer(2 + column, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<void*>(base + offsetof(Instance, model) +
                                                          sizeof(glm::vec4) * column));
        }
        glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(base + offsetof(Instance, color)));
        glVertexAttribPointer(7, 1, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(base + offsetof(Instance, emissive)));
    }

    void UploadMesh(GpuMesh& gpu, const MeshData& data) {
        glGenVertexArrays(1, &gpu.vao);
        glBindVertexArray(gpu.vao);
        glGenBuffers(1, &gpu.vertexBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, gpu.vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
        glGenBuffers(1, &gpu.indexBuffer);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        gpu.indexCount = static_cast<GLsizei>(data.indices.size());
        glGenBuffers(1, &gpu.instanceBuffer);
        EnableInstanceAttributes();
        PointInstanceAttributes(gpu.instanceBuffer, 0);
        // The same mesh over the static instances, whose attributes point at each run drawn.
        glGenVertexArrays(1, &gpu.staticVao);
        glBindVertexArray(gpu.staticVao);
        glBindBuffer(GL_ARRAY_BUFFER, gpu.vertexBuffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indexBuffer);
        glGenBuffers(1, &gpu.staticBuffer);
        EnableInstanceAttributes();
        glBindVertexArray(0);
    }

    void EnsureShadowMap(int size) {
        if (size == shadowSize) return;
        if (shadowFramebuffer) glDeleteFramebuffers(1, &shadowFramebuffer);
        if (shadowTexture) glDeleteTextures(1, &shadowTexture);
        shadowFramebuffer = shadowTexture = 0;
        shadowSize = size;
        if (size == 0) return;
        glGenTextures(1, &shadowTexture);
        glBindTexture(GL_TEXTURE_2D, shadowTexture);
        // GL ES takes a 24-bit depth texture only as unsigned ints.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                     GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glGenFramebuffers(1, &shadowFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture,
                               0);
        const GLenum none = GL_NONE;  // GL ES has glDrawBuffers only
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    }

    // Walks the scene once a frame: every live MeshRenderer's instance and bounds. A mesh
    // drawn the same for kStillFrames frames joins the static set, whose instances stay in
    // GPU buffers (uploaded only when the set changes) and are culled by chunks; the rest
    // are uploaded each frame. A static mesh that changes or goes rebuilds the set at once,
    // and waits twice as long as before to join again (a traffic light changing colour stays
    // out); meshes that have come to rest join at most every kStaticRebuildFrames frames.
    void CollectMeshes(Runtime& runtime) {
        ++frameNumber;
        for (auto& list : moving) list.clear();
        // Bounding radius of each unit shape about its centre.
        static constexpr float kRadius[kShapeCount] = {0.87f, 0.5f, 1.12f, 1.12f, 7.08f, 0.87f};
        size_t order = 0;
        bool restingJoin = false;
        for (const auto& object : runtime.objects()) {
            if (!object->activeInHierarchy() || object->destroyRequested()) continue;
            for (const auto& component : object->components()) {
                auto* mesh = dynamic_cast<MeshRenderer*>(component.get());
                if (!mesh || !mesh->isActiveAndEnabled()) continue;
                const glm::mat4 model = object->transform().localToWorldMatrix();
                const float scale =
                    std::max({glm::length(Vector3(model[0])), glm::length(Vector3(model[1])),
                              glm::length(Vector3(model[2]))});
                const size_t shape = static_cast<size_t>(mesh->mesh);
                const Instance instance{model, mesh->color, mesh->emissive ? 1.0f : 0.0f};
                auto [it, added] = tracked.try_emplace(mesh);
                TrackedMesh& t = it->second;
                const bool same =
                    !added && t.drawn.instance.emissive == instance.emissive &&
                    std::memcmp(&t.drawn.instance, &instance, sizeof(Instance)) == 0 &&
                    t.shape == shape;
                if (same) {
                    ++t.stillFrames;
                } else {
                    if (t.drawn.inStatic) {
                        staticStale = true;
                        ++t.leftStatic;
                    }
                    t.drawn = {instance, Vector3(model[3]), kRadius[shape] * scale, false};
                    t.shape = shape;
                    t.stillFrames = 0;
                }
                t.order = order++;
                t.seenFrame = frameNumber;
                // Emissive meshes stay out: the shadow pass leaves them out one by one.
                if (!t.drawn.inStatic && t.Resting()) restingJoin = true;
                if (!t.drawn.inStatic) moving[shape].push_back(&t);
            }
        }
        for (auto it = tracked.begin(); it != tracked.end();) {
            if (it->second.seenFrame == frameNumber) {
                ++it;
                continue;
            }
            if (it->second.drawn.inStatic) staticStale = true;
            it = tracked.erase(it);
        }
        ++framesSinceStaticBuild;
        if (staticStale || (restingJoin && framesSinceStaticBuild >= kStaticRebuildFrames))
            BuildStatic();
    }

    void BuildStatic() {
        staticStale = false;
        framesSinceStaticBuild = 0;
        std::array<std::vector<TrackedMesh*>, kShapeCount> members;
        for (auto& [mesh, t] : tracked) {
            t.drawn.inStatic = t.Resting();
            if (t.drawn.inStatic) members[t.shape].push_back(&t);
        }
        std::vector<Instance> upload;
        for (size_t s = 0; s < kShapeCount; ++s) {
            // By square cells of the ground, so that a chunk covers a small area; within a
            // cell in scene order, as they were drawn before they held still.
            auto& list = members[s];
            auto cell = [](const TrackedMesh* t) {
                return std::pair(static_cast<int>(std::floor(t->drawn.center.x / kCellSize)),
                                 static_cast<int>(std::floor(t->drawn.center.z / kCellSize)));
            };
            std::sort(list.begin(), list.end(), [&](const TrackedMesh* a, const TrackedMesh* b) {
                const auto ca = cell(a), cb = cell(b);
                return ca != cb ? ca < cb : a->order < b->order;
            });
            upload.clear();
            staticChunks[s].clear();
            for (size_t i = 0; i < list.size(); ++i) {
                const DrawnMesh& d = list[i]->drawn;
                if (i % kChunkSize == 0)
                    staticChunks[s].push_back({d.center, d.center, static_cast<uint32_t>(i), 0});
                StaticChunk& chunk = staticChunks[s].back();
                chunk.min = glm::min(chunk.min, d.center - Vector3(d.radius));
                chunk.max = glm::max(chunk.max, d.center + Vector3(d.radius));
                ++chunk.count;
                upload.push_back(d.instance);
            }
            glBindBuffer(GL_ARRAY_BUFFER, meshes[s].staticBuffer);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(upload.size() * sizeof(Instance)),
                         upload.data(), GL_STATIC_DRAW);
        }
        ++stats.staticBuilds;
        // Meshes that joined are drawn from the static buffers from now on.
        for (auto& list : moving)
            std::erase_if(list, [](const TrackedMesh* t) { return t->drawn.inStatic; });
    }

    // Chooses what a view draws: the static chunks and moving meshes within `drawDistance` of
    // `eye` and inside `viewProjection`; shadow casters leave emissive meshes out.
    int GatherInstances(const Vector3& eye, float drawDistance, const glm::mat4& viewProjection,
                        bool casters) {
        for (auto& list : instances) list.clear();
        for (auto& list : staticRuns) list.clear();
        int count = 0;
        const float limit = drawDistance * drawDistance;
        // The view's six planes (Gribb and Hartmann), normalised so distances are in metres.
        std::array<glm::vec4, 6> planes;
        const glm::mat4 m = glm::transpose(viewProjection);
        planes[0] = m[3] + m[0];
        planes[1] = m[3] - m[0];
        planes[2] = m[3] + m[1];
        planes[3] = m[3] - m[1];
        planes[4] = m[3] + m[2];
        planes[5] = m[3] - m[2];
        for (glm::vec4& plane : planes) plane /= glm::length(glm::vec3(plane));
        for (size_t s = 0; s < kShapeCount; ++s) {
            for (const StaticChunk& chunk : staticChunks[s]) {
                // Beyond the draw distance (the box's nearest point), or wholly outside a plane.
                const Vector3 nearest = glm::clamp(eye, chunk.min, chunk.max) - eye;
                bool outside = glm::dot(nearest, nearest) > limit;
                for (size_t p = 0; p < planes.size() && !outside; ++p) {
                    const Vector3 normal(planes[p]);
                    const Vector3 farthest = glm::mix(chunk.min, chunk.max,
                                                      glm::greaterThanEqual(normal, Vector3(0.0f)));
                    outside = glm::dot(normal, farthest) + planes[p].w < 0.0f;
                }
                if (outside) continue;
                auto& runs = staticRuns[s];
                if (!runs.empty() && runs.back().first + runs.back().count == chunk.first) {
                    runs.back().count += chunk.count;
                } else {
                    runs.push_back({chunk.first, chunk.count});
                }
                count += static_cast<int>(chunk.count);
            }
            for (const TrackedMesh* t : moving[s]) {
                const DrawnMesh& d = t->drawn;
                if (casters && d.instance.emissive > 0.5f) continue;
                // Planes are large: keep them whatever their centre's distance.
                if (s != static_cast<size_t>(MeshShape::Plane)) {
                    const Vector3 offset = d.center - eye;
                    if (glm::dot(offset, offset) > limit) continue;
                }
                bool outside = false;
                for (const glm::vec4& plane : planes) {
                    if (glm::dot(Vector3(plane), d.center) + plane.w < -d.radius) {
                        outside = true;
                        break;
                    }
                }
                if (outside) continue;
                instances[s].push_back(d.instance);
                ++count;
            }
        }
        return count;
    }

    // Each upload gives the buffer new storage (glBufferData, never glBufferSubData): the GPU
    // may still be drawing from the old contents, and a software rasteriser waits for all of
    // its work to finish before a buffer in use is written.
    void UploadInstances() {
        for (size_t s = 0; s < kShapeCount; ++s) {
            const auto& list = instances[s];
            if (list.empty()) continue;
            glBindBuffer(GL_ARRAY_BUFFER, meshes[s].instanceBuffer);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(Instance)),
                         list.data(), GL_STREAM_DRAW);
        }
    }

    int DrawInstances() {
        int draws = 0;
        for (size_t s = 0; s < kShapeCount; ++s) {
            if (!staticRuns[s].empty()) glBindVertexArray(meshes[s].staticVao);
            for (const Run& run : staticRuns[s]) {
                PointInstanceAttributes(meshes[s].staticBuffer, run.first);
                glDrawElementsInstanced(GL_TRIANGLES, meshes[s].indexCount, GL_UNSIGNED_INT,
                                        nullptr, static_cast<GLsizei>(run.count));
                ++draws;
            }
            if (instances[s].empty()) continue;
            glBindVertexArray(meshes[s].vao);
            glDrawElementsInstanced(GL_TRIANGLES, meshes[s].indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(instances[s].size()));
            ++draws;
        }
        glBindVertexArray(0);
        return draws;
    }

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
        lineVertices.clear();
        auto ribbon = [&](const Vector3& a, const Vector3& b, float width, const Color& color) {
            const Vector3 along = b - a;
            Vector3 side = glm::cross(along, (a + b) * 0.5f - eye);
            const float length = glm::length(side);
            if (length < 1e-6f) return;
            side *= 0.5f * width / length;
            for (const Vector3& p : {a - side, a + side, b + side, a - side, b + side, b - side})
                lineVertices.push_back({p, color});
        };
        for (const auto& [line, model] : lines) {
            for (size_t i = 0; i + 1 < line->points.size(); ++i) {
                ribbon(Vector3(model * glm::vec4(line->points[i], 1.0f)),
                       Vector3(model * glm::vec4(line->points[i + 1], 1.0f)), line->width,
                       line->color);
            }
        }
        for (size_t i = 0; i + 1 < options.debugLines.size(); i += 2) {
            const float width = 0.004f * std::max(1.0f, glm::length(options.debugLines[i] - eye));
            ribbon(options.debugLines[i], options.debugLines[i + 1], width, options.debugLineColor);
        }
    }

    int DrawLines(const glm::mat4& viewProjection) {
        if (lineVertices.empty()) return 0;
        glUseProgram(lineProgram);
        glUniformMatrix4fv(glGetUniformLocation(lineProgram, "uViewProjection"), 1, GL_FALSE,
                           glm::value_ptr(viewProjection));
        glBindVertexArray(lineVao);
        glBindBuffer(GL_ARRAY_BUFFER, lineBuffer);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(lineVertices.size() * sizeof(LineVertex)),
                     lineVertices.data(), GL_STREAM_DRAW);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(lineVertices.size()));
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glBindVertexArray(0);
        return 1;
    }
};

std::unique_ptr<Renderer> Renderer::Create(Window& window, std::string& error,
                                           const std::filesystem::path& contentDirectory) {
    auto impl = std::make_unique<Impl>();
    impl->window = &window;
    impl->meshProgram = BuildProgram("mesh", kMeshVertex, kMeshFragment, error);
    if (!impl->meshProgram) return nullptr;
    impl->depthProgram = BuildProgram("shadow", kDepthVertex, kDepthFragment, error);
    if (!impl->depthProgram) return nullptr;
    impl->lineProgram = BuildProgram("line", kLineVertex, kLineFragment, error);
    if (!impl->lineProgram) return nullptr;
    impl->presentProgram = BuildProgram("present", kPresentVertex, kPresentFragment, error);
    if (!impl->presentProgram) return nullptr;
    glGenVertexArrays(1, &impl->presentVao);
    for (int s = 0; s < kShapeCount; ++s) {
        impl->UploadMesh(impl->meshes[static_cast<size_t>(s)],
                         BuildMeshShape(static_cast<MeshShape>(s)));
    }
    glGenVertexArrays(1, &impl->lineVao);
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
Renderer::~Renderer() = default;

void Renderer::DrawFrame(Runtime& runtime, const RenderFrameOptions& options) {
    Impl& r = *impl_;
    stats_ = {};
    RenderQuality quality = RenderQualityFor(options.quality);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    quality.msaaSamples = std::min(quality.msaaSamples, static_cast<int>(maxSamples));
    const int windowWidth = std::max(1, r.window->width());
    const int windowHeight = std::max(1, r.window->height());
    const int sceneWidth =
        std::max(1, static_cast<int>(static_cast<float>(windowWidth) * quality.resolutionScale));
    const int sceneHeight =
        std::max(1, static_cast<int>(static_cast<float>(windowHeight) * quality.resolutionScale));
    // At the window's size without anti-aliasing the scene is drawn straight into the window;
    // otherwise into the scene target, resolved and scaled to the window afterwards.
    const bool direct =
        sceneWidth == windowWidth && sceneHeight == windowHeight && quality.msaaSamples == 0;
    if (direct) {
        r.scene.Release();
    } else {
        r.scene.Ensure(sceneWidth, sceneHeight, quality.msaaSamples, true);
    }
    if (quality.msaaSamples > 0) {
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
    std::stable_sort(
        r.cameras.begin(), r.cameras.end(),
        [](const Impl::CameraView& a, const Impl::CameraView& b) { return a.depth < b.depth; });
    // Each camera clears its own rectangle, so what is drawn before the last camera that fills
    // the screen is never seen: the on-foot rig under the driving camera would cost a whole view.
    auto fillsScreen = [](const Impl::CameraView& view) {
        const Vector4 rect = glm::clamp(view.camera->rect, Vector4(0.0f), Vector4(1.0f));
        return rect.x <= 0.0f && rect.y <= 0.0f && rect.z >= 1.0f && rect.w >= 1.0f;
    };
    if (auto last = std::find_if(r.cameras.rbegin(), r.cameras.rend(), fillsScreen);
        last != r.cameras.rend())
        r.cameras.erase(r.cameras.begin(), std::prev(last.base()));
    stats_.cameras = static_cast<int>(r.cameras.size());

    r.CollectMeshes(runtime);
    r.CollectLines(runtime);
    stats_.staticBuilds = r.stats.staticBuilds;

    const Vector3 lightDirection = glm::normalize(options.lighting.lightDirection);
    Camera* mainCamera = Camera::main(runtime);
    if (!mainCamera && !r.cameras.empty()) mainCamera = r.cameras.back().camera;

    glBindFramebuffer(GL_FRAMEBUFFER, r.scene.framebuffer);
    glViewport(0, 0, sceneWidth, sceneHeight);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.08f, 0.08f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);

    // The shadow map covers a square around the main camera's view.
    glm::mat4 lightViewProjection(1.0f);
    const bool shadows = quality.shadowMapSize > 0 && mainCamera;
    r.EnsureShadowMap(shadows ? quality.shadowMapSize : 0);
    if (shadows) {
        const Transform& t = mainCamera->transform();
        const float extent = quality.shadowDistance;
        const Vector3 focus = t.position() + t.forward() * (extent * 0.5f);
        const Vector3 up = std::abs(lightDirection.y) > 0.99f ? vec3::forward : vec3::up;
        const glm::mat4 view = glm::lookAtLH(focus - lightDirection * (extent * 2.0f), focus, up);
        lightViewProjection =
            glm::orthoLH_NO(-extent, extent, -extent, extent, 0.1f, extent * 4.0f) * view;
        // Emissive meshes cast no shadow.
        r.GatherInstances(focus, extent * 4.0f, lightViewProjection, true);
        r.UploadInstances();
        glBindFramebuffer(GL_FRAMEBUFFER, r.shadowFramebuffer);
        glViewport(0, 0, quality.shadowMapSize, quality.shadowMapSize);
        glClear(GL_DEPTH_BUFFER_BIT);
        glUseProgram(r.depthProgram);
        glUniformMatrix4fv(glGetUniformLocation(r.depthProgram, "uLightViewProjection"), 1,
                           GL_FALSE, glm::value_ptr(lightViewProjection));
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(2.0f, 4.0f);
        stats_.drawCalls += r.DrawInstances();
        glDisable(GL_POLYGON_OFFSET_FILL);
        glBindFramebuffer(GL_FRAMEBUFFER, r.scene.framebuffer);
    }

    for (const Impl::CameraView& view : r.cameras) {
        Camera& camera = *view.camera;
        const Transform& t = camera.transform();
        const Vector4 rect = glm::clamp(camera.rect, Vector4(0.0f), Vector4(1.0f));
        const int x = static_cast<int>(rect.x * static_cast<float>(sceneWidth));
        const int y = static_cast<int>(rect.y * static_cast<float>(sceneHeight));
        const int w = std::max(1, static_cast<int>(rect.z * static_cast<float>(sceneWidth)));
        const int h = std::max(1, static_cast<int>(rect.w * static_cast<float>(sceneHeight)));
        glViewport(x, y, w, h);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        const Color& bg = camera.backgroundColor;
        glClearColor(bg.r, bg.g, bg.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        const float farPlane = std::max(camera.nearClipPlane * 2.0f,
                                        std::min(camera.farClipPlane, quality.drawDistance));
        const glm::mat4 projection = glm::perspectiveLH_NO(
            glm::radians(camera.fieldOfView), static_cast<float>(w) / static_cast<float>(h),
            camera.nearClipPlane, farPlane);
        const glm::mat4 viewProjection = projection * ViewMatrix(t);
        const Vector3 eye = t.position();

        stats_.meshesDrawn += r.GatherInstances(eye, farPlane, viewProjection, false);
        r.UploadInstances();
        glUseProgram(r.meshProgram);
        const GLuint p = r.meshProgram;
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
        glUniform1f(glGetUniformLocation(p, "uFogStart"),
                    farPlane * options.lighting.fogStartFraction);
        glUniform1f(glGetUniformLocation(p, "uFogEnd"), farPlane);
        glUniform3fv(glGetUniformLocation(p, "uCameraPosition"), 1, glm::value_ptr(eye));
        glUniform1i(glGetUniformLocation(p, "uShadowMode"),
                    shadows ? (quality.softShadows ? 2 : 1) : 0);
        glUniform1i(glGetUniformLocation(p, "uShadowMap"), 0);
        glUniform1f(glGetUniformLocation(p, "uShadowTexel"),
                    shadows ? 1.0f / static_cast<float>(quality.shadowMapSize) : 0.0f);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, shadows ? r.shadowTexture : 0);
        stats_.drawCalls += r.DrawInstances();

        r.BuildLines(eye, options);
        stats_.lines += static_cast<int>(r.lineVertices.size() / 6);
        stats_.drawCalls += r.DrawLines(viewProjection);
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);

    // Resolve the anti-aliased scene, then scale it to the window.
    if (!direct) {
        GLuint sceneTexture = r.scene.color;
        if (quality.msaaSamples > 0) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, r.scene.framebuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, r.resolve.framebuffer);
            glBlitFramebuffer(0, 0, sceneWidth, sceneHeight, 0, 0, sceneWidth, sceneHeight,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
            sceneTexture = r.resolve.color;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, windowWidth, windowHeight);
        glUseProgram(r.presentProgram);
        glUniform1i(glGetUniformLocation(r.presentProgram, "uScene"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, sceneTexture);
        glBindVertexArray(r.presentVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        ++stats_.drawCalls;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, windowWidth, windowHeight);

    stats_.drawCalls += r.ui->Draw(options.paintUi);
}

void Renderer::WaitForGpu() {
    glFinish();
}

bool Renderer::SaveScreenshot(const std::filesystem::path& file, std::string& error) {
    const int w = impl_->window->width(), h = impl_->window->height();
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;  // the window has no transparency
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // GL rows run bottom-up; PNG rows top-down.
    const size_t stride = static_cast<size_t>(w) * 4;
    std::vector<unsigned char> flipped(pixels.size());
    for (size_t row = 0; row < static_cast<size_t>(h); ++row) {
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
