#pragma once
// The component types of the UI module, as scene files name them: the component registry takes
// them in this order when it is made.

#include <vector>

#include "engine/core/type_info.h"

namespace engine {

std::vector<const ComponentType*> UiComponentTypes();

}  // namespace engine
