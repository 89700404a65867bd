#pragma once
// The component types of the audio module, as scene files name them: the component registry takes
// them in this order when it is made.

#include <vector>

#include "engine/core/type_info.h"

namespace engine {

std::vector<const ComponentType*> AudioComponentTypes();

}  // namespace engine
