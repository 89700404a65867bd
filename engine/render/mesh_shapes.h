#pragma once
// Vertex data of the built-in meshes (internal to the renderer; testable without GL).

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/mesh_renderer.h"

namespace engine {

struct MeshVertex {
    Vector3 position;
    Vector3 normal;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;  // triangles, counter-clockwise seen from outside
};

MeshData BuildMeshShape(MeshShape shape);
// The shape as the shadow map draws it: the round shapes with fewer sides (people are a
// sphere and nine capsules, most of a crowded shadow pass's triangles), whose outline a
// filtered shadow texel or two across cannot tell from the drawn one; the others as drawn.
MeshData BuildCasterShape(MeshShape shape);

}  // namespace engine
