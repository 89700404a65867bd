/*
 * Treats the child points as a chain of straight segments and converts between a distance along
 * that chain and a position in the world. Point and SegmentCount settle wrapping and closing, so
 * the other methods walk from point i to point i + 1 without treating the closing segment
 * specially. Nothing is cached: lengths are summed anew on each call, so the cost grows with the
 * number of points.
 */
#include "engine/vehicles/waypoint_circuit.h"

#include <cmath>

#include "engine/core/runtime.h"

namespace engine {

size_t WaypointCircuit::pointCount() const {
    return transform().childCount();
}

Vector3 WaypointCircuit::Point(size_t index) const {
    const size_t count = pointCount();
    if (count == 0) return transform().position();
    // Wrapping lets a closed route of three points ask for Point(3) and get Point(0), the end of
    // its closing segment.
    return transform().GetChild(index % count).position();
}

namespace {

// Segments of the route: from point i to point i + 1 (and from the last to the first when
// closed).
size_t SegmentCount(const WaypointCircuit& circuit) {
    const size_t count = circuit.pointCount();
    if (count < 2) return 0;
    return circuit.closed ? count : count - 1;
}

}  // namespace

float WaypointCircuit::Length() const {
    float length = 0.0f;
    for (size_t i = 0; i < SegmentCount(*this); ++i) length += Distance(Point(i), Point(i + 1));
    return length;
}

Vector3 WaypointCircuit::PositionAt(float distance) const {
    const size_t segments = SegmentCount(*this);
    if (segments == 0) return Point(0);
    const float length = Length();
    if (length <= 0.0f) return Point(0);
    if (closed) {
        distance = std::fmod(distance, length);
        // fmod keeps the sign of its first argument: on a 40 m route -5 stays -5 and becomes 35
        // here.
        if (distance < 0.0f) distance += length;
    } else {
        distance = Clamp(distance, 0.0f, length);
    }
    for (size_t i = 0; i < segments; ++i) {
        const Vector3 a = Point(i);
        const Vector3 b = Point(i + 1);
        const float segment = Distance(a, b);
        // On legs of 20 m and 20 m, distance 30 passes the first with 10 left and stops halfway
        // along the second. The last segment takes whatever remains, so rounding can't run off the
        // end.
        if (distance <= segment || i + 1 == segments) {
            return segment > 0.0f ? a + (b - a) * std::min(1.0f, distance / segment) : a;
        }
        distance -= segment;
    }
    return Point(0);
}

Vector3 WaypointCircuit::DirectionAt(float distance) const {
    const float step = 0.5f;
    Vector3 ahead = PositionAt(distance + step);
    Vector3 here = PositionAt(distance);
    // In the last half metre of an open route the sample ahead would be clamped to the end, so the
    // direction is taken from half a metre behind instead.
    if (!closed && distance + step > Length()) {
        ahead = here;
        here = PositionAt(distance - step);
    }
    const Vector3 direction = Normalized(ahead - here);
    if (direction == Vector3(0.0f) && pointCount() >= 2) return Normalized(Point(1) - Point(0));
    return direction;
}

float WaypointCircuit::NearestDistance(const Vector3& position) const {
    float best = 0.0f;
    float bestSquared = INFINITY;
    float along = 0.0f;
    for (size_t i = 0; i < SegmentCount(*this); ++i) {
        const Vector3 a = Point(i);
        const Vector3 b = Point(i + 1);
        const Vector3 ab = b - a;
        const float lengthSquared = glm::dot(ab, ab);
        // Clamping keeps the projection inside the segment; two points in the same place have no
        // direction and use their shared position.
        const float t =
            lengthSquared > 0.0f ? Clamp01(glm::dot(position - a, ab) / lengthSquared) : 0.0f;
        const Vector3 nearest = a + ab * t;
        const float squared = glm::dot(position - nearest, position - nearest);
        // Strictly less, so of equally near places the one earliest on the route wins.
        if (squared < bestSquared) {
            bestSquared = squared;
            best = along + std::sqrt(lengthSquared) * t;
        }
        along += std::sqrt(lengthSquared);
    }
    return best;
}

void WaypointCircuit::Describe(TypeInfo<WaypointCircuit>& t) {
    t.Name("WaypointCircuit");
    t.Field("closed", &WaypointCircuit::closed);
}

}  // namespace engine
