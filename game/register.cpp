#include "game/register.h"

// The one explicit list of every game component type. Each subsystem adds its types here.

namespace game {

void RegisterGameComponents(engine::ComponentRegistry& registry) { (void)registry; }

}  // namespace game
