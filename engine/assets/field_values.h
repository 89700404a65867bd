#pragma once
// Field values as JSON, by the field tables of the component types (see type_info.h). The
// scene loader, the scenario runner and reports share these rules:
//
//   bool         true / false
//   int          a whole number in the 32-bit range (3.0 is accepted, 3.5 is not)
//   float        any number within float range
//   string       "text"
//   Vector3      [x, y, z]
//   Color        [r, g, b, a] (or [r, g, b], alpha 1), or "#RRGGBB" / "#RRGGBBAA"
//   enum         the value's name, "Walking"
//   Ref<GameObject>     "@id" (an object), "template:Name" (a template's root), null
//   Ref<SomeComponent>  "@id:TypeName" (that component of the object), "@id" (the first
//                       component of the object that fits), null
//   arrays       [value, ...] of any of the above
//
// Outside a file there are no file ids: "@x" names an object of the active scene by its
// scene-file id, else the first active object found by name or path ("Root/Child").

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/type_info.h"

namespace engine {

class Component;
class Runtime;

// A field of a component as JSON; nullopt with the reason in `error` for an unknown field.
// A reference shows as "@id" (scene-file id) or "@Root/Child" (path), "@...:Type" for a
// component, "template:Name" for a template, null when empty or its target is gone.
std::optional<nlohmann::json> GetFieldJson(const Component& component, std::string_view field,
                                           std::string& error);
// Sets a field from JSON with the same rules as scene files; false with the reason and the
// field unchanged when the value does not fit.
bool SetFieldJson(Component& component, std::string_view field, const nlohmann::json& value,
                  std::string& error);

// Class-wide fields by "Type.field" (types registered in the runtime's ComponentRegistry).
std::optional<nlohmann::json> GetStaticJson(Runtime& runtime, std::string_view qualifiedName,
                                            std::string& error);
bool SetStaticJson(Runtime& runtime, std::string_view qualifiedName, const nlohmann::json& value,
                   std::string& error);

// Any value of a field type, as JSON (the building block of the functions above).
nlohmann::json ValueToJson(Runtime& runtime, const FieldType& type, const void* value);

}  // namespace engine
