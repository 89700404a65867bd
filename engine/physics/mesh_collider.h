#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/physics/collider.h"

namespace engine {

// A triangle mesh, for static geometry (ground, ramps, buildings). Either a named built-in
// mesh (`shape`) or explicit `vertices` and `triangles` (three vertex indices per triangle,
// wound so that (b - a) x (c - a) points out of the side rays and bodies should meet; rays
// do not hit a triangle from behind). On a body (dynamic or kinematic) the mesh acts as its convex
// hull.
//
// Built-in meshes, each in a unit frame that the object's scale stretches:
//   "plane"  10 x 10 m ground facing +y, centred on the origin
//   "quad"   1 x 1 m facing +y
//   "box"    a closed 1 m cube centred on the origin
//   "ramp"   1 m wide (x), 1 m long (z), rising from height 0 at z = -0.5 to 1 at z = +0.5
class MeshCollider : public Collider {
public:
    std::string shape;              // a built-in mesh name; empty when vertices are given
    std::vector<Vector3> vertices;  // [Units: m] in the object's local frame
    std::vector<int> triangles;     // [Limit: a multiple of 3, each < vertices.size()]

    ColliderShape shapeType() const override { return ColliderShape::Mesh; }
    static void Describe(TypeInfo<MeshCollider>& t);

    // The built-in mesh of this name; false for an unknown name.
    static bool BuiltInMesh(std::string_view name, std::vector<Vector3>& vertices,
                            std::vector<int>& triangles);
    // Why a mesh cannot be used (no triangles, a count not a multiple of 3, an index out of
    // range), or an empty string when it can.
    static std::string CheckMesh(const std::vector<Vector3>& vertices,
                                 const std::vector<int>& triangles);
};

}  // namespace engine
