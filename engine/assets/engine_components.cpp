/*
 * Fills a ComponentRegistry with the engine modules' component types, one Register call per type,
 * which is why the header of each type is included here. The scene and template loader looks types
 * up in that registry by the name written in the file and refuses a name it cannot find.
 * Class-wide fields written as Type.field are searched in the same registry.
 */
#include "engine/animation/animator.h"
#include "engine/assets/component_registry.h"
#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/navigation/nav_mesh_agent.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/sphere_collider.h"
#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "engine/render/map_marker.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/joystick.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/vehicles/route_follower.h"
#include "engine/vehicles/vehicle_controller.h"
#include "engine/vehicles/vehicle_follow_camera.h"
#include "engine/vehicles/waypoint_circuit.h"

// Engine modules' component types by name, for scene files: one line per type, by module.

namespace engine {

// Has to run on a runtime's registry before scenes or templates naming these types are read:
// component types are looked up while the file is being read, not when the objects are built, so a
// type that is missing then ends the load with "unknown component type".
void RegisterEngineComponents(ComponentRegistry& registry) {
    // physics
    registry.Register<Rigidbody>();
    registry.Register<BoxCollider>();
    registry.Register<SphereCollider>();
    registry.Register<CapsuleCollider>();
    registry.Register<MeshCollider>();
    // vehicles
    registry.Register<VehicleController>();
    registry.Register<VehicleFollowCamera>();
    registry.Register<WaypointCircuit>();
    registry.Register<RouteFollower>();
    // animation
    registry.Register<Animator>();
    // render (data components: drawn by the window, named by scenes headless too)
    registry.Register<Camera>();
    registry.Register<MeshRenderer>();
    registry.Register<MapMarker>();
    registry.Register<LineRenderer>();
    // navigation
    registry.Register<NavMeshAgent>();
    // ui
    registry.Register<Canvas>();
    registry.Register<RectTransform>();
    registry.Register<Text>();
    registry.Register<Image>();
    registry.Register<Slider>();
    registry.Register<Button>();
    registry.Register<CanvasGroup>();
    registry.Register<Joystick>();
    // audio
    registry.Register<AudioListener>();
    registry.Register<AudioSource>();
}

}  // namespace engine
