/*
 * Checks the mesh builders on plain vertex data, with no GL context. A table holds each shape's
 * expected bounds, and both the drawn and the shadow-casting version of each shape go through the
 * same geometry checks. A second test compares the two versions by index count.
 */
#include "engine/render/mesh_shapes.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

struct ShapeCase {
    MeshShape shape;
    const char* name;
    Vector3 min, max;  // the documented extent
};

// Finds a mesh's bounds from its vertices, then walks its triangles three indices at a time,
// comparing each winding with the vertex normals.
TEST(MeshShapes, EachShapeHasItsExtentSoundIndicesAndOutwardNormals) {
    const ShapeCase cases[] = {
        {MeshShape::Box, "box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {MeshShape::Sphere, "sphere", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
        {MeshShape::Capsule, "capsule", {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}},
        {MeshShape::Cylinder, "cylinder", {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}},
        {MeshShape::Plane, "plane", {-5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, 5.0f}},
        {MeshShape::Ramp, "ramp", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
    };
    // The coarser casters must fill the same bounds: their 8 segments are a multiple of four, so
    // vertices still land on the x and z axes.
    for (const auto build : {BuildMeshShape, BuildCasterShape})
        for (const ShapeCase& c : cases) {
            const MeshData mesh = build(c.shape);
            ASSERT_FALSE(mesh.indices.empty()) << c.name;
            ASSERT_EQ(mesh.indices.size() % 3, 0u) << c.name;
            Vector3 lo(1e9f), hi(-1e9f);
            for (const MeshVertex& v : mesh.vertices) {
                lo = glm::min(lo, v.position);
                hi = glm::max(hi, v.position);
                EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-4f) << c.name;
            }
            EXPECT_TRUE(glm::all(glm::lessThan(glm::abs(lo - c.min), Vector3(1e-4f)))) << c.name;
            EXPECT_TRUE(glm::all(glm::lessThan(glm::abs(hi - c.max), Vector3(1e-4f)))) << c.name;
            for (size_t i = 0; i < mesh.indices.size(); i += 3) {
                ASSERT_LT(mesh.indices[i + 2], mesh.vertices.size()) << c.name;
                const MeshVertex& a = mesh.vertices[mesh.indices[i]];
                const MeshVertex& b = mesh.vertices[mesh.indices[i + 1]];
                const MeshVertex& d = mesh.vertices[mesh.indices[i + 2]];
                const Vector3 face = glm::cross(b.position - a.position, d.position - a.position);
                // At a pole a ring's vertices nearly coincide, so one triangle of each pair there
                // has no area and no usable direction.
                if (glm::length(face) < 1e-8f) continue;  // degenerate at a pole
                // Lit faces must face where their normals point, or the light falls on the inside.
                EXPECT_GT(glm::dot(face, a.normal + b.normal + d.normal), 0.0f)
                    << c.name << " triangle " << i / 3;
                // Closed shapes: normals point away from the centre.
                if (c.shape != MeshShape::Plane && c.shape != MeshShape::Ramp) {
                    EXPECT_GE(glm::dot(a.normal, a.position), -1e-4f) << c.name;
                }
            }
        }
}

// The drawn sphere has 960 indices and its caster 288, under half of them; the capsule has 504 and
// 240, just under its limit of 252. Changing the steps or segments of either version can break
// this.
TEST(MeshShapes, ShadowCastersOfRoundShapesAreCoarserAndOthersTheSame) {
    for (const MeshShape shape : {MeshShape::Sphere, MeshShape::Capsule})
        EXPECT_LT(BuildCasterShape(shape).indices.size(), BuildMeshShape(shape).indices.size() / 2);
    for (const MeshShape shape : {MeshShape::Box, MeshShape::Cylinder, MeshShape::Ramp})
        EXPECT_EQ(BuildCasterShape(shape).indices, BuildMeshShape(shape).indices);
}

}  // namespace
}  // namespace engine
