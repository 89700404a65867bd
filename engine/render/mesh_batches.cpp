/*
 * Draws the scene's meshes instanced by shape, keeping those that hold still in long-lived GPU
 * buffers. Each frame runs in a fixed order: CollectMeshes once, GatherInstances for each view,
 * UploadInstances once, then DrawInstances with a view's index. The tracked map carries each
 * mesh's history from frame to frame and decides whether it belongs to the static chunks or the
 * moving lists. Gathering appends to CPU lists and records runs into them, so drawing before the
 * upload would read the wrong instances.
 */
#include "engine/render/mesh_batches.h"

#include <cmath>
#include <cstring>

#include "engine/core/runtime.h"
#include "engine/render/mesh_renderer.h"

namespace engine {

MeshBatches::MeshBatches() {
    for (size_t s = 0; s < kShapeCount; ++s) {
        GpuMesh& gpu = meshes[s];
        // Both instance buffers must exist before UploadShape, which records them in the vertex
        // arrays.
        glGenBuffers(1, &gpu.instanceBuffer);
        glGenBuffers(1, &gpu.staticBuffer);
        const MeshData drawn = BuildMeshShape(static_cast<MeshShape>(s));
        UploadShape(gpu.drawn, drawn, gpu);
        const MeshData caster = BuildCasterShape(static_cast<MeshShape>(s));
        gpu.ownCaster = caster.indices != drawn.indices;
        if (gpu.ownCaster) {
            UploadShape(gpu.caster, caster, gpu);
        } else {
            // Copies the GL names, not the data: both shapes then refer to the same objects, and
            // ownCaster tells the destructor not to release them twice.
            gpu.caster = gpu.drawn;
        }
    }
}

MeshBatches::~MeshBatches() {
    auto release = [](GpuShape& shape) {
        glDeleteVertexArrays(1, &shape.vao);
        glDeleteVertexArrays(1, &shape.staticVao);
        glDeleteBuffers(1, &shape.vertexBuffer);
        glDeleteBuffers(1, &shape.indexBuffer);
    };
    for (GpuMesh& m : meshes) {
        release(m.drawn);
        if (m.ownCaster) release(m.caster);
        glDeleteBuffers(1, &m.instanceBuffer);
        glDeleteBuffers(1, &m.staticBuffer);
    }
}

void MeshBatches::EnableInstanceAttributes() {
    for (GLuint location = 2; location <= 7; ++location) {
        glEnableVertexAttribArray(location);
        // Advances the attribute once per instance instead of once per vertex.
        glVertexAttribDivisor(location, 1);
    }
}
// Points the bound vertex array's instance attributes at `buffer` from `first` on (GL ES
// 3.0 has no base instance for a draw: a run of instances is chosen by its offset).
void MeshBatches::PointInstanceAttributes(GLuint buffer, size_t first) {
    // glVertexAttribPointer records whichever buffer is bound at the time of the call, so this
    // bind has to come first.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const size_t base = first * sizeof(Instance);
    // A matrix attribute takes four consecutive locations, one per column: 2 to 5 here, with
    // colour at 6 and the emissive flag at 7.
    for (GLuint column = 0; column < 4; ++column) {
        glVertexAttribPointer(
            2 + column, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
            reinterpret_cast<void*>(base + offsetof(Instance, model) + sizeof(glm::vec4) * column));
    }
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(base + offsetof(Instance, color)));
    glVertexAttribPointer(7, 1, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          reinterpret_cast<void*>(base + offsetof(Instance, emissive)));
}

void MeshBatches::UploadShape(GpuShape& shape, const MeshData& data, const GpuMesh& instances) {
    glGenBuffers(1, &shape.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, shape.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex)),
                 data.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &shape.indexBuffer);
    shape.indexCount = static_cast<GLsizei>(data.indices.size());
    // One vertex array over the moving instances, one over the static ones (whose attributes
    // point at each run drawn).
    for (GLuint* vao : {&shape.vao, &shape.staticVao}) {
        glGenVertexArrays(1, vao);
        glBindVertexArray(*vao);
        glBindBuffer(GL_ARRAY_BUFFER, shape.vertexBuffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                              reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, shape.indexBuffer);
        // The element buffer binding is part of the vertex array, so both arrays bind it, but they
        // share one buffer and its contents need uploading only once.
        if (vao == &shape.vao) {
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                         data.indices.data(), GL_STATIC_DRAW);
        }
        EnableInstanceAttributes();
        PointInstanceAttributes(
            vao == &shape.vao ? instances.instanceBuffer : instances.staticBuffer, 0);
    }
    // Unbound so that later element buffer binds or attribute calls don't alter the last array.
    glBindVertexArray(0);
}

void MeshBatches::CollectMeshes(Runtime& runtime) {
    ++frameNumber;
    viewCount = 0;
    for (auto& list : instances) list.clear();
    for (auto& list : moving) list.clear();
    // Counts every mirrored instance of a shape in the scene, static ones included; a single one
    // makes DrawInstances turn culling off for that shape in all views. The determinant test below
    // catches an odd number of negative axes: (-1, 1, 1) gives -1, while (-1, -1, 1) is just a
    // half turn and gives 1.
    mirrored.fill(0);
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
            // The longest axis keeps the sphere large enough under uneven scaling: scale (1, 2, 3)
            // with unit radius 0.5 gives 1.5.
            const float scale =
                std::max({glm::length(Vector3(model[0])), glm::length(Vector3(model[1])),
                          glm::length(Vector3(model[2]))});
            const size_t shape = static_cast<size_t>(mesh->mesh);
            const Instance instance{model, mesh->color, mesh->emissive ? 1.0f : 0.0f};
            auto [it, added] = tracked.try_emplace(mesh);
            TrackedMesh& t = it->second;
            // An exact comparison of bytes, with no tolerance: the slightest drift in position or
            // colour restarts the count of still frames. A mesh seen for the first time never
            // counts as the same.
            const bool same = !added && t.drawn.instance.emissive == instance.emissive &&
                              std::memcmp(&t.drawn.instance, &instance, sizeof(Instance)) == 0 &&
                              t.shape == shape;
            if (same) {
                ++t.stillFrames;
            } else {
                // Must be read before t.drawn is overwritten with inStatic false. The mesh then
                // goes to the moving list this frame, and the stale mark gets its old copy out of
                // the static buffer before anything is gathered. Each departure doubles the wait:
                // 300 frames, then 600, up to 9600 after five.
                if (t.drawn.inStatic) {
                    staticStale = true;
                    ++t.leftStatic;
                }
                t.drawn = {instance, Vector3(model[3]), kRadius[shape] * scale, false};
                t.shape = shape;
                t.stillFrames = 0;
            }
            // A mirrored mesh (scaled by < 0) shows its insides to back-face culling.
            if (glm::determinant(glm::mat3(model)) < 0.0f) ++mirrored[shape];
            // Renewed every frame and unique, so BuildStatic can use it to settle the order within
            // a cell.
            t.order = order++;
            t.seenFrame = frameNumber;
            // Emissive meshes stay out: the shadow pass leaves them out one by one.
            if (!t.drawn.inStatic && t.Resting()) restingJoin = true;
            // The pointer stays good because unordered_map doesn't move its elements, and the
            // sweep below erases only entries not seen this frame, which are in no moving list.
            if (!t.drawn.inStatic) moving[shape].push_back(&t);
        }
    }
    // Forgets meshes that were destroyed, disabled or deactivated. The key is only a lookup value
    // here and is not dereferenced, as its mesh may be gone. A mesh that comes back starts with a
    // fresh history.
    for (auto it = tracked.begin(); it != tracked.end();) {
        if (it->second.seenFrame == frameNumber) {
            ++it;
            continue;
        }
        if (it->second.drawn.inStatic) staticStale = true;
        it = tracked.erase(it);
    }
    ++framesSinceStaticBuild;
    // A stale set can't wait, as it would draw a mesh where it no longer is. Newly resting meshes
    // can, since they are still drawn from the moving lists; restingJoin is worked out again each
    // frame, so a postponed join isn't lost.
    if (staticStale || (restingJoin && framesSinceStaticBuild >= kStaticRebuildFrames))
        BuildStatic();
}

void MeshBatches::BuildStatic() {
    staticStale = false;
    framesSinceStaticBuild = 0;
    std::array<std::vector<TrackedMesh*>, kShapeCount> members;
    for (auto& [mesh, t] : tracked) {
        // Membership is decided afresh for every mesh, so a rebuild forced by one change also
        // takes in all that have come to rest by now.
        t.drawn.inStatic = t.Resting();
        if (t.drawn.inStatic) members[t.shape].push_back(&t);
    }
    std::vector<Instance> upload;
    for (size_t s = 0; s < kShapeCount; ++s) {
        // By square cells of the ground, so that a chunk covers a small area; within a
        // cell in scene order, as they were drawn before they held still.
        auto& list = members[s];
        // Rounds down rather than toward zero, so cells are equally wide on both sides of the
        // origin: with 16 m cells, x = -3 falls in cell -1 and x = 3 in cell 0.
        auto cell = [](const TrackedMesh* t) {
            return std::pair(static_cast<int>(std::floor(t->drawn.center.x / kCellSize)),
                             static_cast<int>(std::floor(t->drawn.center.z / kCellSize)));
        };
        // The map's iteration order is unspecified, so without the sort neighbours could end up in
        // different chunks and the boxes would grow large.
        std::sort(list.begin(), list.end(), [&](const TrackedMesh* a, const TrackedMesh* b) {
            const auto ca = cell(a), cb = cell(b);
            return ca != cb ? ca < cb : a->order < b->order;
        });
        upload.clear();
        staticChunks[s].clear();
        for (size_t i = 0; i < list.size(); ++i) {
            const DrawnMesh& d = list[i]->drawn;
            // Chunks are cut by count, not at cell borders: 40 instances give chunks starting at
            // 0, 16 and 32 that hold 16, 16 and 8. The box starts as a point at the first centre
            // and grows by each bounding sphere.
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

int MeshBatches::GatherInstances(const Vector3& eye, float drawDistance,
                                 const glm::mat4& viewProjection, bool casters) {
    // References to a view don't survive growth of the vector, so the slot is added before one is
    // taken.
    if (viewCount == views.size()) views.emplace_back();
    View& view = views[viewCount++];
    for (auto& list : view.staticRuns) list.clear();
    int count = 0;
    const float limit = drawDistance * drawDistance;
    // The view's six planes (Gribb and Hartmann), normalised so distances are in metres.
    std::array<glm::vec4, 6> planes;
    // glm stores columns, so after transposing, m[0] to m[3] are the matrix's rows. Each plane is
    // one clip test, such as w + x >= 0, with its normal pointing inward: a positive distance is
    // inside. Dividing by the normal's length is what allows comparison with a radius.
    const glm::mat4 m = glm::transpose(viewProjection);
    planes[0] = m[3] + m[0];
    planes[1] = m[3] - m[0];
    planes[2] = m[3] + m[1];
    planes[3] = m[3] - m[1];
    planes[4] = m[3] + m[2];
    planes[5] = m[3] - m[2];
    for (glm::vec4& plane : planes) plane /= glm::length(glm::vec3(plane));
    for (size_t s = 0; s < kShapeCount; ++s) {
        // A plane is ground that shadows fall on, with nothing beneath it: it casts none (and
        // the ground is most of the shadow map's fill).
        if (casters && s == static_cast<size_t>(MeshShape::Plane)) continue;
        for (const StaticChunk& chunk : staticChunks[s]) {
            // Beyond the draw distance (the box's nearest point), or wholly outside a plane.
            const Vector3 nearest = glm::clamp(eye, chunk.min, chunk.max) - eye;
            bool outside = glm::dot(nearest, nearest) > limit;
            for (size_t p = 0; p < planes.size() && !outside; ++p) {
                const Vector3 normal(planes[p]);
                // The box corner furthest along the inward normal: for (1, 0, -1) that is max x,
                // max y, min z. If even this corner is behind the plane, the whole box is. A box
                // near a frustum corner may pass without being visible, which costs drawing but
                // loses nothing.
                const Vector3 farthest =
                    glm::mix(chunk.min, chunk.max, glm::greaterThanEqual(normal, Vector3(0.0f)));
                outside = glm::dot(normal, farthest) + planes[p].w < 0.0f;
            }
            if (outside) continue;
            auto& runs = view.staticRuns[s];
            // Neighbouring visible chunks become one draw: those at 0 and 16, with 16 instances
            // each, make the run 0 to 31. If the chunk at 32 is culled, the one at 48 starts a new
            // run.
            if (!runs.empty() && runs.back().first + runs.back().count == chunk.first) {
                runs.back().count += chunk.count;
            } else {
                runs.push_back({chunk.first, chunk.count});
            }
            count += static_cast<int>(chunk.count);
        }
        // This view's moving instances follow the earlier views' in the frame's one buffer.
        view.moving[s] = {static_cast<uint32_t>(instances[s].size()), 0};
        for (const TrackedMesh* t : moving[s]) {
            const DrawnMesh& d = t->drawn;
            // Only moving meshes need this test, as Resting keeps emissive ones out of the static
            // chunks.
            if (casters && d.instance.emissive > 0.5f) continue;
            // Planes are large: keep them whatever their centre's distance.
            if (s != static_cast<size_t>(MeshShape::Plane)) {
                const Vector3 offset = d.center - eye;
                if (glm::dot(offset, offset) > limit) continue;
            }
            bool outside = false;
            for (const glm::vec4& plane : planes) {
                // A sphere is dropped only when wholly behind a plane: with radius 2, a centre 3 m
                // behind goes and one 1 m behind stays.
                if (glm::dot(Vector3(plane), d.center) + plane.w < -d.radius) {
                    outside = true;
                    break;
                }
            }
            if (outside) continue;
            // Appended directly behind this view's earlier ones, so a first index and a count are
            // enough to describe them.
            instances[s].push_back(d.instance);
            ++view.moving[s].count;
            ++count;
        }
    }
    return count;
}

void MeshBatches::UploadInstances() {
    for (size_t s = 0; s < kShapeCount; ++s) {
        const auto& list = instances[s];
        // No view gathered a moving instance of this shape, so there is nothing to upload.
        if (list.empty()) continue;
        glBindBuffer(GL_ARRAY_BUFFER, meshes[s].instanceBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(Instance)),
                     list.data(), GL_STREAM_DRAW);
    }
}

// The index must belong to a view gathered this frame, and `casters` should match what was passed
// when gathering it, since it only selects the geometry here and filters nothing.
int MeshBatches::DrawInstances(size_t viewIndex, bool casters) {
    const View& view = views[viewIndex];
    int draws = 0;
    for (size_t s = 0; s < kShapeCount; ++s) {
        // Closed shapes show only their outsides: their back faces are not rasterised. A
        // plane shows both sides; a mirrored instance turns its faces inside out.
        if (s != static_cast<size_t>(MeshShape::Plane) && mirrored[s] == 0) {
            // Outsides wind counter-clockwise in the left-handed world: clockwise on screen.
            glFrontFace(GL_CW);
            glEnable(GL_CULL_FACE);
        } else {
            glDisable(GL_CULL_FACE);
        }
        const GpuShape& shape = casters ? meshes[s].caster : meshes[s].drawn;
        // Bound before the loop because PointInstanceAttributes writes into the bound vertex
        // array. Its offset is left over from the last run drawn, so every run sets it again.
        if (!view.staticRuns[s].empty()) glBindVertexArray(shape.staticVao);
        for (const Run& run : view.staticRuns[s]) {
            PointInstanceAttributes(meshes[s].staticBuffer, run.first);
            glDrawElementsInstanced(GL_TRIANGLES, shape.indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(run.count));
            ++draws;
        }
        const Run& moved = view.moving[s];
        if (moved.count == 0) continue;
        glBindVertexArray(shape.vao);
        // Several views share this buffer, so the start differs for each: if the first view
        // gathered 30 instances of the shape, the second view's run begins at 30.
        PointInstanceAttributes(meshes[s].instanceBuffer, moved.first);
        glDrawElementsInstanced(GL_TRIANGLES, shape.indexCount, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(moved.count));
        ++draws;
    }
    glBindVertexArray(0);
    // The loop may end with culling on, so it is turned off for whatever is drawn next.
    glDisable(GL_CULL_FACE);
    return draws;
}

}  // namespace engine
