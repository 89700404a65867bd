/*
 * Gathers the addresses of the render components' type descriptions into one list; reordering the
 * entries changes the order in which they are registered.
 */
#include "engine/render/render_components.h"

#include "engine/render/camera.h"
#include "engine/render/line_renderer.h"
#include "engine/render/map_marker.h"
#include "engine/render/mesh_renderer.h"

namespace engine {

std::vector<const ComponentType*> RenderComponentTypes() {
    return {
        &TypeOf<Camera>(),
        &TypeOf<MeshRenderer>(),
        &TypeOf<MapMarker>(),
        &TypeOf<LineRenderer>(),
    };
}

}  // namespace engine
