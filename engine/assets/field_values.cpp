/*
 * Reads and writes component fields and class-wide fields as JSON while the game runs. A getter
 * finds the field's table entry by name and hands its type and address to ValueToJson, which
 * recurses through arrays. A setter goes through SetValue, which parses the whole value first and
 * writes it only when nothing was refused. References in a value are looked up by LiveResolver
 * among existing objects and templates, so the targets it returns are direct pointers, not
 * positions in a file being loaded.
 */
#include "engine/assets/field_values.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "engine/assets/assets.h"
#include "engine/assets/component_registry.h"
#include "engine/assets/value_codec.h"
#include "engine/core/runtime.h"

namespace engine {

using nlohmann::json;
using namespace assets_detail;

namespace {

// References outside a file: scene ids first, then names and paths of active objects.
class LiveResolver : public RefResolver {
public:
    explicit LiveResolver(Runtime& runtime) : runtime_(runtime) {}

    RefTarget ResolveObject(const FieldType& type, std::string_view id,
                            std::string_view typeName) override {
        // A scene id wins over a name or path: if one object has the id "Door" and another the
        // name "Door", "@Door" means the first.
        GameObject* object = runtime_.Get<Assets>().FindById(id);
        if (!object) object = runtime_.Find(id);
        if (!object)
            throw ValueError{"",
                             fmt::format("no object '{}' in the scene (by id, name or path)", id)};
        // The two -1 values are the node and component indexes used while a file is loaded; a live
        // target has neither.
        if (type.kind == FieldKind::ObjectRef) return {object, -1, -1};
        if (!typeName.empty() && !runtime_.Get<ComponentRegistry>().Find(typeName)) {
            throw ValueError{"", fmt::format("unknown component type '{}'", typeName)};
        }
        const std::string target = type.targetName ? type.targetName() : "component";
        for (const auto& component : object->components()) {
            // A component already marked for destruction is passed over, so a new reference does
            // not start out pointing at something about to go.
            if (component->destroyRequested()) continue;
            if (!typeName.empty() && component->type().name != typeName) continue;
            if (type.accepts && type.accepts(*component)) return {component.get(), -1, -1};
            // With a type name, the first component of that type decides: if the field cannot take
            // it, the search stops with a refusal. Without one, the loop moves on to the next
            // component that might fit.
            if (!typeName.empty()) {
                throw ValueError{"", fmt::format("a {} does not fit this field, which takes a {}",
                                                 typeName, target)};
            }
        }
        throw ValueError{"", fmt::format("object '{}' has no {} component", id,
                                         typeName.empty() ? target : typeName)};
    }

    RefTarget ResolveTemplate(std::string_view name) override {
        std::string error;
        // May read and build the template on its first use; a failure there becomes the reason for
        // refusing this value.
        GameObject* root = runtime_.Get<Assets>().GetTemplate(name, error);
        if (!root) throw ValueError{"", error};
        return {root, -1, -1};
    }

private:
    Runtime& runtime_;
};

// `what` names the field in messages and is followed by the place inside the value where parsing
// failed. `field` carries the range to check and is null for class-wide fields, which skip that
// check.
bool SetValue(Runtime& runtime, const FieldType& type, void* address, const json& value,
              const std::string& what, std::string& error, const FieldInfo* field = nullptr) {
    LiveResolver resolver(runtime);
    try {
        // Parsing and the range check both come before ApplyValue, so a refusal leaves the old
        // value at `address` untouched.
        const Value parsed = ParseValue(type, value, resolver);
        if (field) CheckRange(*field, value);
        auto bind = [](const RefTarget& target) -> Object* { return target.direct; };
        ApplyValue(type, parsed, address, bind);
        return true;
    } catch (const ValueError& refusal) {
        error = fmt::format("{}{}: {}", what, refusal.subpath, refusal.reason);
        return false;
    }
}

// Floats as the shortest decimal that reads back the same: 0.1f shows as 0.1 (as the double
// nearest that decimal, not the float's own binary value). JSON has no infinity or NaN: those
// are written as the strings "inf", "-inf" and "nan".
json FloatJson(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0.0f ? "inf" : "-inf";
    // One byte is held back from the formatter for the terminator that strtod needs.
    char text[64];
    const auto printed = fmt::format_to_n(text, sizeof text - 1, "{}", value);
    *printed.out = '\0';
    // strtod rather than from_chars: the browser build's C++ library has no floating-point
    // from_chars. Both round correctly, and the game never changes the C locale.
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    // If strtod stopped before the end of the text, the number it read is not the one printed, so
    // the float is widened directly instead.
    if (end != printed.out) return static_cast<double>(value);
    return number;
}

// "@Root/Child/Object"
std::string ObjectPathRef(const GameObject& object) {
    // Collected from the object up to its root, then written in reverse: Object, Child, Root
    // becomes "@Root/Child/Object".
    std::vector<const std::string*> names;
    for (const Transform* t = &object.transform(); t; t = t->parent())
        names.push_back(&t->gameObject().name);
    std::string text = "@";
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (it != names.rbegin()) text += '/';
        text += **it;
    }
    return text;
}

std::string ObjectRefText(Runtime& runtime, const GameObject& object) {
    Assets& assets = runtime.Get<Assets>();
    // Most specific form first: a template's root by template name, then a scene id, then the
    // path. An object below a template's root has no template name of its own and falls through.
    if (std::string name = assets.TemplateNameOf(object); !name.empty())
        return fmt::format("template:{}", name);
    if (std::string id = assets.IdOf(object); !id.empty()) return fmt::format("@{}", id);
    return ObjectPathRef(object);
}

const StaticFieldInfo* FindStaticField(Runtime& runtime, std::string_view qualifiedName,
                                       std::string& error) {
    const auto found = runtime.Get<ComponentRegistry>().FindStatic(qualifiedName);
    // The result tests false when either the type or the field is unknown, and then found.field is
    // null, which callers take as failure.
    if (!found) error = fmt::format("no class-wide field '{}' (written Type.field)", qualifiedName);
    return found.field;
}

}  // namespace

json ValueToJson(Runtime& runtime, const FieldType& type, const void* value) {
    switch (type.kind) {
        case FieldKind::Bool:
            return *static_cast<const bool*>(value);
        case FieldKind::Int:
            return *static_cast<const int*>(value);
        case FieldKind::Float:
            return FloatJson(*static_cast<const float*>(value));
        case FieldKind::String:
            return *static_cast<const std::string*>(value);
        case FieldKind::Vector3: {
            const Vector3& v = *static_cast<const Vector3*>(value);
            return json::array({FloatJson(v.x), FloatJson(v.y), FloatJson(v.z)});
        }
        case FieldKind::Color: {
            const Color& c = *static_cast<const Color*>(value);
            return json::array({FloatJson(c.r), FloatJson(c.g), FloatJson(c.b), FloatJson(c.a)});
        }
        case FieldKind::Enum: {
            const int number = type.getEnum(value);
            // The first name with this number wins. A number that has no name is written as it is,
            // so the value is not lost.
            for (const auto& [name, enumValue] : type.enumValues) {
                if (enumValue == number) return name;
            }
            return number;
        }
        // An empty reference gives a null object, and the cast of null stays null, so it is
        // written as JSON null.
        case FieldKind::ObjectRef: {
            const auto* object =
                dynamic_cast<const GameObject*>(static_cast<const RefBase*>(value)->GetObject());
            return object ? json(ObjectRefText(runtime, *object)) : json(nullptr);
        }
        case FieldKind::ComponentRef: {
            const auto* component =
                dynamic_cast<const Component*>(static_cast<const RefBase*>(value)->GetObject());
            if (!component) return nullptr;
            // Adds the type to the object's text, as in "@Root/Child:Rigidbody".
            return ObjectRefText(runtime, component->gameObject()) + ":" + component->type().name;
        }
        case FieldKind::Array: {
            json items = json::array();
            // The table's accessors take a mutable vector; reading through them changes nothing.
            void* array = const_cast<void*>(value);
            for (size_t i = 0; i < type.arraySize(value); ++i)
                items.push_back(ValueToJson(runtime, *type.element, type.arrayAt(array, i)));
            return items;
        }
    }
    return nullptr;
}

std::optional<json> GetFieldJson(const Component& component, std::string_view field,
                                 std::string& error) {
    const FieldInfo* info = component.type().FindField(field);
    if (!info) {
        error = fmt::format("{} has no field '{}'", component.type().name, field);
        return std::nullopt;
    }
    // The address accessor wants a mutable component; ValueToJson only reads through the result.
    return ValueToJson(component.runtime(), *info->type,
                       info->address(const_cast<Component&>(component)));
}

bool SetFieldJson(Component& component, std::string_view field, const json& value,
                  std::string& error) {
    const FieldInfo* info = component.type().FindField(field);
    if (!info) {
        error = fmt::format("{} has no field '{}'", component.type().name, field);
        return false;
    }
    // The message prefix becomes "Type.field", so a refusal names the component type as well as
    // the field.
    return SetValue(component.runtime(), *info->type, info->address(component), value,
                    fmt::format("{}.{}", component.type().name, field), error, info);
}

std::optional<json> GetStaticJson(Runtime& runtime, std::string_view qualifiedName,
                                  std::string& error) {
    const StaticFieldInfo* info = FindStaticField(runtime, qualifiedName, error);
    if (!info) return std::nullopt;
    return ValueToJson(runtime, *info->type, info->address(runtime));
}

bool SetStaticJson(Runtime& runtime, std::string_view qualifiedName, const json& value,
                   std::string& error) {
    const StaticFieldInfo* info = FindStaticField(runtime, qualifiedName, error);
    if (!info) return false;
    return SetValue(runtime, *info->type, info->address(runtime), value, std::string(qualifiedName),
                    error);
}

}  // namespace engine
