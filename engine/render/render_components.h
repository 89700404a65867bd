#pragma once
// The component types of the render module's data components (drawn by the window, named by scenes
// headless too), as scene files name them: the component registry takes them in this order when it
// is made.

#include <vector>

#include "engine/core/type_info.h"

namespace engine {

std::vector<const ComponentType*> RenderComponentTypes();

}  // namespace engine
