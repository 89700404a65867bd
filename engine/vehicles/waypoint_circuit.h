#pragma once
// WaypointCircuit: an ordered route through the direct children of its object, in child
// order. Positions are read live, so points may move.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/type_info.h"

namespace engine {

class WaypointCircuit : public Component {
public:
    bool closed = false;  // whether the route runs on from the last point back to the first

    size_t pointCount() const;
    Vector3 Point(size_t index) const;  // world position; index wraps around
    // [Units: m] the route's length through every point (and back to the first when closed).
    float Length() const;
    // The point `distance` metres along the route (clamped at the ends of an open route,
    // wrapping on a closed one), and the route's direction there.
    Vector3 PositionAt(float distance) const;
    Vector3 DirectionAt(float distance) const;
    // [Units: m] the distance along the route of the route point nearest to `position`.
    float NearestDistance(const Vector3& position) const;

    static void Describe(TypeInfo<WaypointCircuit>& t);
};

}  // namespace engine
