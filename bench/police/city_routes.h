#pragma once
// Where the police benchmarks put things in the City: the car's loop round the four inner
// crossings, and points spread along the street centre lines on the navmesh.

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/navigation/navigation.h"

namespace bench {

// [Units: m] the car's place `seconds` into its loop at `speed` m/s.
inline engine::Vector3 CarLoopAt(float seconds, float speed) {
    static constexpr float kSide = 210.0f;
    const engine::Vector3 corners[] = {
        {-105, 0, -105}, {105, 0, -105}, {105, 0, 105}, {-105, 0, 105}};
    float along = std::fmod(seconds * speed, 4.0f * kSide);
    const int leg = static_cast<int>(along / kSide);
    along -= static_cast<float>(leg) * kSide;
    const engine::Vector3 from = corners[leg];
    const engine::Vector3 to = corners[(leg + 1) % 4];
    return from + (to - from) * (along / kSide);
}

// `count` points on the street centre lines, the same ones for the same seed; none within
// `clearance` of `awayFrom` when it is given.
inline std::vector<engine::Vector3> StreetPoints(engine::Navigation& nav, int count, uint32_t seed,
                                                 const engine::Vector3* awayFrom = nullptr,
                                                 float clearance = 0.0f) {
    const float lines[] = {-175, -105, -35, 35, 105, 175};
    std::vector<engine::Vector3> points;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    while (static_cast<int>(points.size()) < count) {
        const float line = lines[static_cast<int>(next() * 6.0f) % 6];
        const float along = -175.0f + next() * 350.0f;
        const engine::Vector3 p =
            next() < 0.5f ? engine::Vector3(line, 0.0f, along) : engine::Vector3(along, 0.0f, line);
        engine::Vector3 onMesh;
        if (!nav.SamplePosition(p, 1.0f, onMesh)) continue;
        if (awayFrom && engine::Distance(onMesh, *awayFrom) < clearance) continue;
        points.push_back(onMesh);
    }
    return points;
}

}  // namespace bench
