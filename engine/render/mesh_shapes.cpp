#include "engine/render/mesh_shapes.h"

#include <cmath>

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;

// One flat quad: corners in order around the face, normal facing out.
void AddQuad(MeshData& m, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 normal) {
    const auto base = static_cast<uint32_t>(m.vertices.size());
    for (const Vector3& p : {a, b, c, d}) m.vertices.push_back({p, normal});
    // Wind so that the triangle's face normal agrees with `normal`.
    const bool agrees = glm::dot(glm::cross(b - a, c - a), normal) >= 0.0f;
    if (agrees) {
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    } else {
        m.indices.insert(m.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
}

void AddTriangle(MeshData& m, Vector3 a, Vector3 b, Vector3 c, Vector3 normal) {
    const auto base = static_cast<uint32_t>(m.vertices.size());
    for (const Vector3& p : {a, b, c}) m.vertices.push_back({p, normal});
    if (glm::dot(glm::cross(b - a, c - a), normal) >= 0.0f) {
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
    } else {
        m.indices.insert(m.indices.end(), {base, base + 2, base + 1});
    }
}

MeshData Box() {
    MeshData m;
    const float h = 0.5f;
    AddQuad(m, {h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0});
    AddQuad(m, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-1, 0, 0});
    AddQuad(m, {-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0});
    AddQuad(m, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});
    AddQuad(m, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1});
    AddQuad(m, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1});
    return m;
}

// A surface of revolution about y: `profile` gives (radius, height) and the outward normal in
// the (r, y) plane for each ring, from bottom to top.
struct Ring {
    // The normal is kept apart from the radius, so a wall can have a level normal and a dome a
    // tilted one.
    float radius, y, normalR, normalY;
};
void AddRevolution(MeshData& m, const std::vector<Ring>& rings, int segments) {
    const auto base = static_cast<uint32_t>(m.vertices.size());
    for (const Ring& ring : rings) {
        // The last column repeats the first after a full turn, so a ring of 16 segments has 17
        // vertices and no index has to wrap round.
        for (int s = 0; s <= segments; ++s) {
            const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            const float c = std::cos(a), si = std::sin(a);
            m.vertices.push_back(
                {{ring.radius * c, ring.y, ring.radius * si},
                 glm::normalize(Vector3(ring.normalR * c, ring.normalY, ring.normalR * si))});
        }
    }
    const auto stride = static_cast<uint32_t>(segments + 1);
    // Written as r + 1 < size so that an empty list does not underflow the unsigned count.
    for (uint32_t r = 0; r + 1 < rings.size(); ++r) {
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            // i0 and i1 are on the lower ring, j0 and j1 straight above. The triangles face
            // outward only while the rings run from bottom to top.
            const uint32_t i0 = base + r * stride + s, i1 = i0 + 1, j0 = i0 + stride, j1 = j0 + 1;
            m.indices.insert(m.indices.end(), {i0, j0, i1, i1, j0, j1});
        }
    }
}

void AddCap(MeshData& m, float y, float radius, int segments, bool up) {
    const auto center = static_cast<uint32_t>(m.vertices.size());
    const Vector3 normal(0.0f, up ? 1.0f : -1.0f, 0.0f);
    m.vertices.push_back({{0.0f, y, 0.0f}, normal});
    for (int s = 0; s <= segments; ++s) {
        const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
        m.vertices.push_back({{radius * std::cos(a), y, radius * std::sin(a)}, normal});
    }
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
        const uint32_t a = center + 1 + s, b = a + 1;
        // The angle runs from +x toward +z, so a then b has a cross product pointing down; the
        // upper cap swaps them.
        if (up) {
            m.indices.insert(m.indices.end(), {center, b, a});
        } else {
            m.indices.insert(m.indices.end(), {center, a, b});
        }
    }
}

std::vector<Ring> HemisphereRings(float radius, float centerY, bool top, int steps) {
    std::vector<Ring> rings;
    for (int i = 0; i <= steps; ++i) {
        // Bottom hemisphere from the pole up to the equator; top from the equator to the pole.
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        // From -90 to 0 degrees for the bottom and 0 to 90 for the top; 5 steps give 6 rings, 18
        // degrees apart.
        const float angle = top ? t * kPi / 2.0f : -kPi / 2.0f + t * kPi / 2.0f;
        const float r = std::cos(angle), y = std::sin(angle);
        // On a unit circle a point is its own normal, so cosine and sine serve for both.
        rings.push_back({radius * r, centerY + radius * y, r, y});
    }
    return rings;
}

// `steps` rings from each pole to the equator, `segments` around (a multiple of 4 keeps the
// unit extent in x and z).
MeshData Sphere(int steps = 5, int segments = 16) {
    MeshData m;
    // Few vertices: on a software rasteriser vertex work is most of a crowded frame.
    std::vector<Ring> rings = HemisphereRings(0.5f, 0.0f, false, steps);
    std::vector<Ring> top = HemisphereRings(0.5f, 0.0f, true, steps);
    rings.insert(rings.end(), top.begin() + 1, top.end());
    AddRevolution(m, rings, segments);
    return m;
}

MeshData Capsule(int steps = 3, int segments = 12) {
    MeshData m;
    // Characters' limbs, nine a person: 104 vertices and 168 triangles each (a third of a
    // chase's triangles), round enough for a limb a few dozen pixels across.
    std::vector<Ring> rings = HemisphereRings(0.5f, -0.5f, false, steps);
    std::vector<Ring> top = HemisphereRings(0.5f, 0.5f, true, steps);
    rings.insert(rings.end(), top.begin(), top.end());
    AddRevolution(m, rings, segments);
    return m;
}

MeshData Cylinder() {
    MeshData m;
    // Two rings with level normals make the wall. The caps bring their own rim vertices, which
    // keeps the rim sharp.
    AddRevolution(m, {{0.5f, -1.0f, 1.0f, 0.0f}, {0.5f, 1.0f, 1.0f, 0.0f}}, 16);
    AddCap(m, 1.0f, 0.5f, 16, true);
    AddCap(m, -1.0f, 0.5f, 16, false);
    return m;
}

MeshData Plane() {
    MeshData m;
    AddQuad(m, {-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}, {0, 1, 0});
    return m;
}

MeshData Ramp() {
    MeshData m;
    const float h = 0.5f;
    // The face rises as z grows, so its normal leans back toward -z at 45 degrees.
    const Vector3 slope = glm::normalize(Vector3(0.0f, 1.0f, -1.0f));
    // These corners run against the normal: their cross product is (0, -1, 1), so AddQuad turns
    // the triangles round.
    AddQuad(m, {-h, -h, -h}, {h, -h, -h}, {h, h, h}, {-h, h, h}, slope);
    AddQuad(m, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});
    AddQuad(m, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1});
    AddTriangle(m, {h, -h, -h}, {h, -h, h}, {h, h, h}, {1, 0, 0});
    AddTriangle(m, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-1, 0, 0});
    return m;
}

}  // namespace

MeshData BuildMeshShape(MeshShape shape) {
    switch (shape) {
        case MeshShape::Box:
            return Box();
        case MeshShape::Sphere:
            return Sphere();
        case MeshShape::Capsule:
            return Capsule();
        case MeshShape::Cylinder:
            return Cylinder();
        case MeshShape::Plane:
            return Plane();
        case MeshShape::Ramp:
            return Ramp();
    }
    // Reached only by a value outside the enum, such as one cast from a stray integer.
    return Box();
}

MeshData BuildCasterShape(MeshShape shape) {
    switch (shape) {
        case MeshShape::Sphere:
            return Sphere(3, 8);  // 96 triangles for 320
        case MeshShape::Capsule:
            return Capsule(2, 8);  // 80 triangles for 168
        default:
            return BuildMeshShape(shape);
    }
}

}  // namespace engine
