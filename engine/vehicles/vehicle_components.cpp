/*
 * Collects pointers to the type descriptions of the four vehicle components into a list made anew
 * on each call; the descriptions themselves are not copied.
 */
#include "engine/vehicles/vehicle_components.h"

#include "engine/vehicles/route_follower.h"
#include "engine/vehicles/vehicle_controller.h"
#include "engine/vehicles/vehicle_follow_camera.h"
#include "engine/vehicles/waypoint_circuit.h"

namespace engine {

std::vector<const ComponentType*> VehicleComponentTypes() {
    return {
        &TypeOf<VehicleController>(),
        &TypeOf<VehicleFollowCamera>(),
        &TypeOf<WaypointCircuit>(),
        &TypeOf<RouteFollower>(),
    };
}

}  // namespace engine
