#include "engine/services/frame_services.h"

#include "engine/ads/ads.h"
#include "engine/animation/animation.h"
#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/audio/audio.h"
#include "engine/core/application.h"
#include "engine/core/content_location.h"
#include "engine/core/quality.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/storage/settings.h"
#include "engine/ui/ui.h"
#include "engine/vehicles/vehicle_axes.h"
#include "engine/vehicles/vehicle_system.h"

namespace engine {

// The frame order: within each phase of the frame, services run in the order of this table.
// Services of different phases keep their phase's place whatever their row. Making a service
// does no work (no file, device, thread or navmesh is opened until it is used), so every run
// makes them all.
void CreateFrameServices(Runtime& runtime) {
    runtime.Create<Application>();
    runtime.Create<Settings>();
    runtime.Create<Quality>();
    runtime.Create<ContentLocation>();
    runtime.Create<ComponentRegistry>();
    runtime.Create<Assets>();
    // Frame start: input is sampled before the widgets read this frame's pointers.
    runtime.Create<Input>();
    runtime.Create<Ui>();
    runtime.Create<VehicleAxes>();
    // Fixed step: the vehicles' drive, brakes and steering go in before the physics world steps.
    runtime.Create<VehicleSystem>();
    runtime.Create<Physics>();
    runtime.Create<Navigation>();  // after Update
    runtime.Create<Animation>();   // animation phase
    runtime.Create<Audio>();       // after LateUpdate
    runtime.Create<Ads>();         // end of frame
}

std::unique_ptr<Runtime> NewRuntime(RuntimeOptions options) {
    auto runtime = std::make_unique<Runtime>(options);
    CreateFrameServices(*runtime);
    return runtime;
}

}  // namespace engine
