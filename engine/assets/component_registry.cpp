/*
 * Keeps pointers to component type descriptions in two shapes that must agree: a list in
 * registration order and a map by name. The constructor fills both from the engine modules' lists,
 * later calls to Register append to them, and both lookups go through the map. Descriptions are
 * not copied, so they must outlive the registry.
 */
#include "engine/assets/component_registry.h"

#include <stdexcept>

#include <fmt/format.h>

#include "engine/animation/animation_components.h"
#include "engine/audio/audio_components.h"
#include "engine/navigation/navigation_components.h"
#include "engine/physics/physics_components.h"
#include "engine/render/render_components.h"
#include "engine/ui/ui_components.h"
#include "engine/vehicles/vehicle_components.h"

namespace engine {

ComponentRegistry::ComponentRegistry(Runtime&) {
    // Each engine module lists its own types; this is only the order of the modules.
    for (const auto& moduleTypes :
         {PhysicsComponentTypes(), VehicleComponentTypes(), AnimationComponentTypes(),
          RenderComponentTypes(), NavigationComponentTypes(), UiComponentTypes(),
          AudioComponentTypes()}) {
        for (const ComponentType* type : moduleTypes) Register(*type);
    }
}

void ComponentRegistry::Register(const ComponentType& type) {
    // A name equal to the C++ name counts as not given, just like an empty one.
    if (type.name.empty() || type.name == type.cppName) {
        throw std::invalid_argument(fmt::format(
            "component type {} has no name: give it one with t.Name(...) in its Describe",
            type.cppName));
    }
    // A taken name leaves the map as it was, so the first type keeps it and nothing has to be
    // undone before the throw.
    auto [it, inserted] = byName_.try_emplace(type.name, &type);
    if (inserted) {
        types_.push_back(&type);
        return;
    }
    if (it->second == &type) return;
    throw std::invalid_argument(fmt::format("two component types are named '{}' ({} and {})",
                                            type.name, it->second->cppName, type.cppName));
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

ComponentRegistry::StaticField ComponentRegistry::FindStatic(std::string_view qualifiedName) const {
    // Splits at the first dot: "GameManager.inVehicle" gives type "GameManager" and field
    // "inVehicle". Without a dot the result is empty.
    const size_t dot = qualifiedName.find('.');
    if (dot == std::string_view::npos) return {};
    const ComponentType* type = Find(qualifiedName.substr(0, dot));
    if (!type) return {};
    const StaticFieldInfo* field = type->FindStatic(qualifiedName.substr(dot + 1));
    return field ? StaticField{type, field} : StaticField{};
}

}  // namespace engine
