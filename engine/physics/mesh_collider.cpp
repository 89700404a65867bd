/*
 * Supplies the triangles of a mesh collider and decides whether a mesh is usable. BuiltInMesh
 * generates a named shape through MeshBuilder, and CheckMesh tests a vertex and index list. The
 * check registered in Describe picks between them: a non-empty shape name must be one BuiltInMesh
 * knows, otherwise the explicit lists go through CheckMesh.
 */
#include "engine/physics/mesh_collider.h"

#include <glm/geometric.hpp>

namespace engine {

namespace {

// Appends to the caller's two lists by reference. Corners are not shared, so each triangle adds
// three vertices and three indices: the box's six quads give 36 of each.
struct MeshBuilder {
    std::vector<Vector3>& vertices;
    std::vector<int>& triangles;

    // A quad a-b-c-d (in order around its edge) facing `outward`.
    void Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, const Vector3& outward) {
        // Both halves share the a-c diagonal and are turned separately, so the corners may run
        // either way round the edge.
        Triangle(a, b, c, outward);
        Triangle(a, c, d, outward);
    }
    void Triangle(Vector3 a, Vector3 b, Vector3 c, const Vector3& outward) {
        // Swapping b and c reverses the cross product. With a (0,0,0), b (1,0,0) and c (0,0,1) it
        // is (0,-1,0), which opposes an outward of +y, so the order becomes a, c, b.
        if (glm::dot(glm::cross(b - a, c - a), outward) < 0.0f) std::swap(b, c);
        for (const Vector3& v : {a, b, c}) {
            triangles.push_back(static_cast<int>(vertices.size()));
            vertices.push_back(v);
        }
    }
};

}  // namespace

bool MeshCollider::BuiltInMesh(std::string_view name, std::vector<Vector3>& vertices,
                               std::vector<int>& triangles) {
    // Cleared before the name is looked at, so an unknown name leaves both lists empty.
    vertices.clear();
    triangles.clear();
    MeshBuilder mesh{vertices, triangles};
    if (name == "plane" || name == "quad") {
        const float h = name == "plane" ? 5.0f : 0.5f;
        mesh.Quad({-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}, vec3::up);
        return true;
    }
    if (name == "box") {
        const float h = 0.5f;
        mesh.Quad({-h, h, -h}, {h, h, -h}, {h, h, h}, {-h, h, h}, vec3::up);
        mesh.Quad({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, vec3::down);
        mesh.Quad({h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, vec3::right);
        mesh.Quad({-h, -h, -h}, {-h, h, -h}, {-h, h, h}, {-h, -h, h}, vec3::left);
        mesh.Quad({-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, vec3::forward);
        mesh.Quad({-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, vec3::back);
        return true;
    }
    if (name == "ramp") {
        const float h = 0.5f;
        // Perpendicular to the slope, which climbs along (0, 1, 1). Only the sign of its dot
        // product matters to Triangle.
        const Vector3 slopeNormal = glm::normalize(Vector3(0, 1, -1));
        mesh.Quad({-h, 0, -h}, {h, 0, -h}, {h, 1, h}, {-h, 1, h}, slopeNormal);
        mesh.Quad({-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}, vec3::down);
        mesh.Quad({-h, 0, h}, {h, 0, h}, {h, 1, h}, {-h, 1, h}, vec3::forward);
        mesh.Triangle({h, 0, -h}, {h, 0, h}, {h, 1, h}, vec3::right);
        mesh.Triangle({-h, 0, -h}, {-h, 0, h}, {-h, 1, h}, vec3::left);
        return true;
    }
    return false;
}

std::string MeshCollider::CheckMesh(const std::vector<Vector3>& vertices,
                                    const std::vector<int>& triangles) {
    // Tested first because a count of zero would pass the multiple-of-3 test below.
    if (triangles.empty()) return "the mesh has no triangles";
    if (triangles.size() % 3 != 0)
        return "triangles holds " + std::to_string(triangles.size()) +
               " indices, not a multiple of 3";
    for (size_t i = 0; i < triangles.size(); ++i) {
        if (triangles[i] < 0 || static_cast<size_t>(triangles[i]) >= vertices.size()) {
            return "triangles[" + std::to_string(i) + "] is " + std::to_string(triangles[i]) +
                   ", but there are " + std::to_string(vertices.size()) + " vertices";
        }
    }
    return {};
}

void MeshCollider::Describe(TypeInfo<MeshCollider>& t) {
    t.Name("MeshCollider");
    t.Inherit<Collider>();
    t.Field("shape", &MeshCollider::shape);
    t.Field("vertices", &MeshCollider::vertices, {-1e5, 1e5});
    t.Field("triangles", &MeshCollider::triangles, {0, 1e7});
    t.Check([](const MeshCollider& c) -> std::string {
        if (!c.shape.empty()) {
            std::vector<Vector3> v;
            std::vector<int> i;
            if (!BuiltInMesh(c.shape, v, i)) {
                return "shape: unknown built-in mesh '" + c.shape +
                       "' (known: plane, quad, box, ramp)";
            }
            return {};
        }
        const std::string problem = CheckMesh(c.vertices, c.triangles);
        return problem.empty() ? problem : "vertices/triangles: " + problem;
    });
}

}  // namespace engine
