#pragma once
// The component types and layers known by name: what scene files, template files, scenarios
// and reports use to turn "Rigidbody" into a type, "GameManager.inVehicle" into a value and
// "Scenery" into a layer.
//
// One registry per Runtime (runtime.Get<ComponentRegistry>()). It starts with the engine's
// own layers and the component types each engine module lists (PhysicsComponentTypes in
// engine/physics/physics_components.h, ...); the game adds its types and layers at start-up
// (game::RegisterGameComponents).

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/assets/layers.h"
#include "engine/core/component.h"
#include "engine/core/service.h"

namespace engine {

class Runtime;

class ComponentRegistry : public Service {
public:
    explicit ComponentRegistry(Runtime& runtime);

    // Registers a described type under its Describe name. Registering the same type again is
    // harmless; a second type with a name already taken, or a type that has not named
    // itself in Describe, throws std::invalid_argument.
    template <class T>
    void Register() {
        Register(TypeOf<T>());
    }
    void Register(const ComponentType& type);

    // Null when no registered type has this name.
    const ComponentType* Find(std::string_view name) const;

    // A class-wide field by its qualified name, "GameManager.inVehicle".
    struct StaticField {
        const ComponentType* type = nullptr;
        const StaticFieldInfo* field = nullptr;
        explicit operator bool() const { return field != nullptr; }
    };
    StaticField FindStatic(std::string_view qualifiedName) const;

    // Registered types in registration order.
    const std::vector<const ComponentType*>& types() const { return types_; }
    auto begin() const { return types_.begin(); }
    auto end() const { return types_.end(); }
    size_t size() const { return types_.size(); }

    // The layers scene files may name.
    LayerNames& layers() { return layers_; }
    const LayerNames& layers() const { return layers_; }

private:
    LayerNames layers_;
    std::vector<const ComponentType*> types_;
    std::map<std::string, const ComponentType*, std::less<>> byName_;
};

}  // namespace engine
