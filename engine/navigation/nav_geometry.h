#pragma once
// What a navmesh is baked from: world-space triangles, independent of where they came from
// (the scene's static colliders, or triangles built in code by tests and benchmarks), and
// the agent and voxel settings of the bake.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace engine {

// The inside of a solid upright shape (a box): its floor and any ground within it are not
// walkable, though its top is. Footprint corners (x, z) in order around a convex outline.
struct NavSolid {
    std::vector<Vector2> footprint;
    float minY = 0.0f;  // [Units: m]
    float maxY = 0.0f;  // [Units: m]
};

struct NavGeometry {
    std::vector<Vector3> vertices;
    std::vector<uint32_t> indices;  // three per triangle; either winding
    std::vector<NavSolid> solids;

    size_t triangleCount() const { return indices.size() / 3; }
    bool empty() const { return indices.empty(); }

    void AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c);
    // A box of `size` centred on `center` in the frame of `localToWorld`: its faces, and its
    // inside as a solid when it stands upright (turned about the vertical only).
    void AddBox(const glm::mat4& localToWorld, const Vector3& center, const Vector3& size);
    // The inside of an upright box, without its faces (when the faces come from elsewhere).
    void AddBoxSolid(const glm::mat4& localToWorld, const Vector3& center, const Vector3& size);
    void AddBox(const Vector3& center, const Vector3& size);
    // A horizontal rectangle at height `y`, `sizeX` by `sizeZ` metres, centred on (x, z).
    void AddGround(float x, float y, float z, float sizeX, float sizeZ);
    void Append(const NavGeometry& other);

    // Smallest and largest corner of the vertices; zero for empty geometry.
    Vector3 boundsMin() const;
    Vector3 boundsMax() const;
};

// Settings of a bake. Changing any of them makes baked files stale.
struct NavBakeSettings {
    float agentRadius = 0.4f;     // [Units: m] [Limit: >= 0] walls are kept this far away
    float agentHeight = 1.8f;     // [Units: m] [Limit: > 0] clearance needed overhead
    float agentMaxClimb = 0.45f;  // [Units: m] [Limit: >= 0] steps up to this height are walkable
    float agentMaxSlope = 45.0f;  // [Units: degrees] [Limit: 0..90]
    float cellSize = 0.2f;        // [Units: m] [Limit: > 0] horizontal voxel size
    float cellHeight = 0.2f;      // [Units: m] [Limit: > 0] vertical voxel size
    int tileSize = 128;           // [Units: cells] [Limit: 16..1024] tile edge length
    float regionMinSize = 8.0f;   // [Units: cells] islands smaller than its square are dropped
    float regionMergeSize = 20.0f;
    float edgeMaxLength = 12.0f;        // [Units: m]
    float edgeMaxError = 1.3f;          // [Units: cells]
    float detailSampleDistance = 6.0f;  // [Units: cells]
    float detailSampleMaxError = 1.0f;  // [Units: cells]
};

// A fingerprint of the geometry and the settings; a baked file is current when its stored
// hash equals the one of the scene's geometry. Vertices are rounded to millimetres first so
// that tiny differences in float arithmetic do not make a file stale.
uint64_t NavGeometryHash(const NavGeometry& geometry, const NavBakeSettings& settings);

}  // namespace engine
