#include "engine/navigation/navigation_impl.h"

namespace engine {

// Built without a physics module: scenes give no geometry unless a source is set.
NavGeometry DefaultSceneGeometry(Runtime&) { return {}; }

}  // namespace engine
