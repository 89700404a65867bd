#pragma once
// VehicleAxes: where vehicle controllers read the virtual axes "Horizontal" and
// "Vertical" (runtime.Get<VehicleAxes>()). By default it reads the runtime's Input service;
// a test or a tool may set `source` to feed values of its own.

#include <functional>
#include <string_view>

#include "engine/core/service.h"

namespace engine {

class Runtime;

class VehicleAxes : public Service {
public:
    explicit VehicleAxes(Runtime& runtime) : runtime_(runtime) {}

    // When set, replaces the default reading of the Input service.
    std::function<float(std::string_view axis)> source;

    float Get(std::string_view axis) const;

private:
    Runtime& runtime_;
};

}  // namespace engine
