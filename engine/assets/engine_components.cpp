#include "engine/assets/component_registry.h"

// Engine modules' component types by name, for scene files. One line per type, grouped by
// module, e.g. `registry.Register<BoxCollider>();` with the module's header included above.

namespace engine {

void RegisterEngineComponents(ComponentRegistry& registry) { (void)registry; }

}  // namespace engine
