#include "engine/core/runtime.h"
#include "engine/navigation/navigation_impl.h"
#include "engine/physics/physics.h"

namespace engine {

NavGeometry DefaultSceneGeometry(Runtime& runtime) {
    NavGeometry geometry;
    runtime.Get<Physics>().CollectStaticGeometry(geometry.vertices, geometry.indices);
    return geometry;
}

}  // namespace engine
