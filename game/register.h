#pragma once

namespace engine {
class ComponentRegistry;
}

namespace game {

// Registers every component type and layer of the game by name, for scene files and
// scenarios.
void RegisterGameComponents(engine::ComponentRegistry& registry);

}  // namespace game
