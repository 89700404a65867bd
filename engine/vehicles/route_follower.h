#pragma once
// RouteFollower: takes its object along a WaypointCircuit at `speed`. With a
// VehicleController on the object it drives the vehicle (steering towards a point
// `lookAhead` metres further along, throttle and brake to hold the speed); without one it
// moves the object itself (through its Rigidbody if it has one, kinematically), facing
// along the route. At the end of an open route it stops, or, with `loop`, starts again from
// the first point. Restart() puts it back at the first point, facing the second.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/type_info.h"
#include "engine/vehicles/waypoint_circuit.h"

namespace engine {

class RouteFollower : public Component {
public:
    using SealedType = RouteFollower;  // no subtypes: found without a cast
    Ref<WaypointCircuit> circuit;
    float speed = 10.0f;     // [Units: m/s] [Limit: >= 0]
    float lookAhead = 6.0f;  // [Units: m] how far ahead a driven vehicle steers for
    bool loop = false;       // on reaching the end: start again (true) or stop (false)

    void Restart();
    bool finished() const { return finished_; }
    // [Units: m] how far along the route the follower is.
    float progress() const { return progress_; }

    void Start();
    void FixedUpdate();
    static void Describe(TypeInfo<RouteFollower>& t);

private:
    void Place(float distance);
    float progress_ = 0.0f;
    bool finished_ = false;
    bool started_ = false;
};

}  // namespace engine
