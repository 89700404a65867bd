/*
 * Gathers the triangles and upright box interiors that a navmesh bake reads, and fingerprints them
 * together with the bake settings. New triangles go on the end of flat vertex and index lists,
 * their indices offset by the vertex count from before the insert, so earlier ones stay valid. A
 * box adds its faces and, when upright, a solid as well. The hash walks triangles, solids and
 * settings in a fixed order, so the order in which shapes were added affects it.
 */
#include "engine/navigation/nav_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/fnv1a.h"

namespace engine {

void NavGeometry::AddTriangle(const Vector3& a, const Vector3& b, const Vector3& c) {
    const auto first = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), {a, b, c});
    indices.insert(indices.end(), {first, first + 1, first + 2});
}

void NavGeometry::AddBox(const glm::mat4& localToWorld, const Vector3& center,
                         const Vector3& size) {
    const Vector3 h = size * 0.5f;
    const auto first = static_cast<uint32_t>(vertices.size());
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the sign on each axis: bit 0 for x, bit 1 for y, bit 2 for z. Corner
        // 5 (binary 101) is +x, -y, +z. The face table below relies on this numbering.
        const Vector3 local =
            center + Vector3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
        vertices.push_back(Vector3(localToWorld * glm::vec4(local, 1.0f)));
    }
    // Two triangles per face; the bake takes either winding.
    static constexpr uint32_t kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                              {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& f : kFaces) {
        indices.insert(indices.end(), {first + f[0], first + f[1], first + f[2]});
        indices.insert(indices.end(), {first + f[0], first + f[2], first + f[3]});
    }
    AddBoxSolid(localToWorld, center, size);
}

void NavGeometry::AddBoxSolid(const glm::mat4& localToWorld, const Vector3& center,
                              const Vector3& size) {
    const Vector3 up = glm::normalize(Vector3(localToWorld[1]));
    // 0.999 allows a lean of about 2.6 degrees. fabs accepts a box turned upside down, and the
    // negated test also rejects the NaN that a zero-length axis gives.
    if (!(std::fabs(up.y) > 0.999f))
        return;  // a tilted box (a ramp): its top slopes, keep it walkable
    const Vector3 h = size * 0.5f;
    NavSolid solid;
    solid.minY = 1e30f;
    solid.maxY = -1e30f;
    // The four corners of the outline, in order, from the bottom face.
    static constexpr float kOutline[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& corner : kOutline) {
        for (float y : {-h.y, h.y}) {
            const Vector3 world(
                localToWorld *
                glm::vec4(center + Vector3(corner[0] * h.x, y, corner[1] * h.z), 1.0f));
            // Both faces feed the height range, so it also holds for an upside-down box, whose
            // local bottom is its top in the world.
            solid.minY = std::min(solid.minY, world.y);
            solid.maxY = std::max(solid.maxY, world.y);
            if (y < 0.0f) solid.footprint.emplace_back(world.x, world.z);
        }
    }
    solids.push_back(std::move(solid));
}

void NavGeometry::AddBox(const Vector3& center, const Vector3& size) {
    AddBox(glm::mat4(1.0f), center, size);
}

void NavGeometry::AddGround(float x, float y, float z, float sizeX, float sizeZ) {
    const float hx = sizeX * 0.5f;
    const float hz = sizeZ * 0.5f;
    const Vector3 a(x - hx, y, z - hz), b(x + hx, y, z - hz), c(x + hx, y, z + hz),
        d(x - hx, y, z + hz);
    AddTriangle(a, d, c);
    AddTriangle(a, c, b);
}

void NavGeometry::Append(const NavGeometry& other) {
    // Must be read before the insert below. With 8 vertices already here, index 2 of the other
    // geometry becomes 10.
    const auto offset = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    indices.reserve(indices.size() + other.indices.size());
    for (uint32_t index : other.indices) indices.push_back(index + offset);
    solids.insert(solids.end(), other.solids.begin(), other.solids.end());
}

Vector3 NavGeometry::boundsMin() const {
    if (vertices.empty()) return Vector3(0.0f);
    // Starting from a real vertex rather than zero keeps the origin out of the bounds when the
    // geometry lies to one side of it. Solids do not count.
    Vector3 result = vertices.front();
    for (const Vector3& v : vertices) result = glm::min(result, v);
    return result;
}

Vector3 NavGeometry::boundsMax() const {
    if (vertices.empty()) return Vector3(0.0f);
    Vector3 result = vertices.front();
    for (const Vector3& v : vertices) result = glm::max(result, v);
    return result;
}

uint64_t NavGeometryHash(const NavGeometry& geometry, const NavBakeSettings& settings) {
    Fnv1a hash;
    // Lengths to the millimetre, so that float noise below that does not make a file stale.
    auto millimetres = [&hash](double metres) {
        // 1.0001 and 1.0004 both become 1000, while 1.0006 becomes 1001.
        hash.Value(static_cast<int64_t>(std::llround(metres * 1000.0)));
    };
    // By corner positions rather than indices: sharing vertices or not gives the same hash.
    hash.Value(static_cast<uint64_t>(geometry.triangleCount()));
    // The bound skips an incomplete last triple, in step with triangleCount: 7 indices give two
    // triangles.
    for (size_t i = 0; i + 2 < geometry.indices.size(); i += 3) {
        for (int k = 0; k < 3; ++k) {
            const uint32_t index = geometry.indices[i + k];
            // An index past the end hashes as the origin instead of reading outside the list.
            const Vector3 v =
                index < geometry.vertices.size() ? geometry.vertices[index] : Vector3(0.0f);
            for (int axis = 0; axis < 3; ++axis) millimetres(v[axis]);
        }
    }
    hash.Value(static_cast<uint64_t>(geometry.solids.size()));
    for (const NavSolid& solid : geometry.solids) {
        for (const Vector2& p : solid.footprint) {
            millimetres(p.x);
            millimetres(p.y);
        }
        millimetres(solid.minY);
        millimetres(solid.maxY);
    }
    // Settings go in unrounded, unlike the lengths. Adding or reordering a line here changes the
    // hash, so files baked earlier count as stale.
    hash.Value(settings.agentRadius);
    hash.Value(settings.agentHeight);
    hash.Value(settings.agentMaxClimb);
    hash.Value(settings.agentMaxSlope);
    hash.Value(settings.cellSize);
    hash.Value(settings.cellHeight);
    hash.Value(settings.tileSize);
    hash.Value(settings.regionMinSize);
    hash.Value(settings.regionMergeSize);
    hash.Value(settings.edgeMaxLength);
    hash.Value(settings.edgeMaxError);
    hash.Value(settings.detailSampleDistance);
    hash.Value(settings.detailSampleMaxError);
    return hash.value();
}

}  // namespace engine
