#pragma once
// The vehicles' fixed-step work: after every FixedUpdate and before the physics step, each
// vehicle controller applies its drive, brakes and steering. Internal to engine/vehicles.

#include <vector>

#include "engine/core/ref.h"
#include "engine/core/service.h"

namespace engine {

class Runtime;
class VehicleController;

class VehicleSystem : public Service {
public:
    explicit VehicleSystem(Runtime&) {}
    void OnFixedStep() override;

    void Add(VehicleController& controller);
    void Remove(VehicleController& controller);

private:
    std::vector<Ref<VehicleController>> controllers_;
};

}  // namespace engine
