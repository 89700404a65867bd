/*
 * Returns an axis value from `source` when set, otherwise from the Input service.
 */
#include "engine/vehicles/vehicle_axes.h"

#include "engine/core/runtime.h"
#include "engine/input/input.h"

namespace engine {

float VehicleAxes::Get(std::string_view axis) const {
    if (source) return source(axis);
    return runtime_.Get<Input>().GetAxis(axis);
}

}  // namespace engine
