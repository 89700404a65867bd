#pragma once
// LineRenderer: a line through points given in its object's frame, drawn as a flat ribbon
// that faces the camera, unlit and bright (tracers, laser sights).
//
// Data only: scenes name it headless too. The window's renderer draws it.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

class LineRenderer : public Behaviour {
public:
    std::vector<Vector3> points;  // [Units: m] in the object's frame
    float width = 0.05f;          // [Units: m] [Limit: > 0]
    Color color{1.0f, 0.9f, 0.5f, 1.0f};

    int positionCount() const { return static_cast<int>(points.size()); }
    void SetPositionCount(int count) { points.resize(count > 0 ? static_cast<size_t>(count) : 0u); }
    // Out-of-range indices are ignored, as a line keeps its point count until told otherwise.
    void SetPosition(int index, const Vector3& point);
    Vector3 GetPosition(int index) const;

    static void Describe(TypeInfo<LineRenderer>& t);
};

}  // namespace engine
