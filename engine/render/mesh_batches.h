#pragma once
// The renderer's meshes (internal): every live MeshRenderer collected once a frame, the ones
// that hold still kept in GPU buffers, and each view's culled instances drawn instanced per
// shape.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/platform/gl.h"
#include "engine/render/mesh_shapes.h"

namespace engine {

class Runtime;
class MeshRenderer;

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

// A unit mesh's vertices and indices with its two vertex arrays: over the moving instances
// (uploaded once a frame for every view) and over the static ones.
struct GpuShape {
    GLuint vao = 0, staticVao = 0, vertexBuffer = 0, indexBuffer = 0;
    GLsizei indexCount = 0;
};

struct GpuMesh {
    GLuint instanceBuffer = 0;
    GLuint staticBuffer = 0;  // the meshes that hold still
    GpuShape drawn;
    GpuShape caster;  // as the shadow map draws it; the drawn one's buffers where the same
    bool ownCaster = false;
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

class MeshBatches {
public:
    MeshBatches();  // needs the GL context current
    ~MeshBatches();
    MeshBatches(const MeshBatches&) = delete;
    MeshBatches& operator=(const MeshBatches&) = delete;

    // Walks the scene once a frame: every live MeshRenderer's instance and bounds. A mesh
    // drawn the same for kStillFrames frames joins the static set, whose instances stay in
    // GPU buffers (uploaded only when the set changes) and are culled by chunks; the rest
    // are uploaded each frame. A static mesh that changes or goes rebuilds the set at once,
    // and waits twice as long as before to join again (a traffic light changing colour stays
    // out); meshes that have come to rest join at most every kStaticRebuildFrames frames.
    void CollectMeshes(Runtime& runtime);
    // Chooses what the frame's next view draws (views are numbered from 0 in the order they
    // are gathered): the static chunks and moving meshes within `drawDistance` of `eye` and
    // inside `viewProjection`; shadow casters leave emissive meshes out. Returns how many.
    int GatherInstances(const Vector3& eye, float drawDistance, const glm::mat4& viewProjection,
                        bool casters);
    // Uploads the moving instances of every view gathered this frame, once, into one buffer
    // per shape (each view's instances one run of it). Each upload gives the buffer new
    // storage (glBufferData, never glBufferSubData): the GPU may still be drawing from the
    // old contents, and a software rasteriser waits for all of its work to finish before a
    // buffer in use is written. An upload per view paid that allocation, and llvmpipe's wait
    // for the draws still reading the old storage, once for each view.
    void UploadInstances();
    // Draws what GatherInstances chose for view `view`; `casters` with the shapes the shadow
    // map draws.
    int DrawInstances(size_t view, bool casters);
    int staticBuilds() const { return stats.staticBuilds; }

private:
    void BuildStatic();
    // Per-instance attributes of the bound vertex array: model matrix, colour, emissive flag.
    static void EnableInstanceAttributes();
    // Points the bound vertex array's instance attributes at `buffer` from `first` on (GL ES
    // 3.0 has no base instance for a draw: a run of instances is chosen by its offset).
    static void PointInstanceAttributes(GLuint buffer, size_t first);
    void UploadShape(GpuShape& shape, const MeshData& data, const GpuMesh& instances);

    std::array<GpuMesh, kShapeCount> meshes;
    // The moving instances every view of this frame draws, view after view.
    std::array<std::vector<Instance>, kShapeCount> instances;
    struct Run {
        uint32_t first, count;
    };
    struct View {
        std::array<std::vector<Run>, kShapeCount> staticRuns;
        std::array<Run, kShapeCount> moving{};  // its part of `instances`
    };
    std::vector<View> views;  // kept between frames, so their lists keep their room
    size_t viewCount = 0;     // gathered this frame
    std::unordered_map<const MeshRenderer*, TrackedMesh> tracked;
    std::array<std::vector<const TrackedMesh*>, kShapeCount> moving;
    std::array<std::vector<StaticChunk>, kShapeCount> staticChunks;
    std::array<int, kShapeCount> mirrored{};  // this frame's instances of each shape scaled by < 0
    uint64_t frameNumber = 0;
    int framesSinceStaticBuild = 0;
    bool staticStale = false;
    struct {
        int staticBuilds = 0;
    } stats;
};

}  // namespace engine
