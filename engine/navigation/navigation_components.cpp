/*
 * Lists the component types navigation provides, which is just NavMeshAgent for now.
 */
#include "engine/navigation/navigation_components.h"

#include "engine/navigation/nav_mesh_agent.h"

namespace engine {

std::vector<const ComponentType*> NavigationComponentTypes() {
    return {
        &TypeOf<NavMeshAgent>(),
    };
}

}  // namespace engine
