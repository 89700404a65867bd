#pragma once
// Small worlds for the navigation tests, built from triangles.

#include "engine/navigation/nav_geometry.h"

namespace engine::nav_test {

// 60 x 60 m of ground around a 10 x 10 m building of 6 m at the origin, and a 3 m high
// platform at (22, 22) that cannot be climbed.
inline NavGeometry Block() {
    NavGeometry g;
    g.AddGround(0.0f, 0.0f, 0.0f, 60.0f, 60.0f);
    g.AddBox(Vector3(0.0f, 3.0f, 0.0f), Vector3(10.0f, 6.0f, 10.0f));
    g.AddBox(Vector3(22.0f, 1.5f, 22.0f), Vector3(6.0f, 3.0f, 6.0f));
    return g;
}

// Ground crossed by three walls whose gaps alternate sides: a path from z = -20 to z = 20
// zig-zags through them.
inline NavGeometry Maze() {
    NavGeometry g;
    g.AddGround(0.0f, 0.0f, 0.0f, 60.0f, 60.0f);
    g.AddBox(Vector3(-4.0f, 1.5f, -10.0f), Vector3(44.0f, 3.0f, 1.0f));  // gap at x > 18
    g.AddBox(Vector3(4.0f, 1.5f, 0.0f), Vector3(44.0f, 3.0f, 1.0f));     // gap at x < -18
    g.AddBox(Vector3(-4.0f, 1.5f, 10.0f), Vector3(44.0f, 3.0f, 1.0f));   // gap at x > 18
    return g;
}

inline bool InsideBuilding(const Vector3& p) {
    return p.x > -5.0f && p.x < 5.0f && p.z > -5.0f && p.z < 5.0f;
}

}  // namespace engine::nav_test
