#pragma once
// Internal to engine/assets: field values parsed from JSON into a checked form, then written
// into components. Parsing checks everything (types, ranges, names, references) without
// touching a component, so a whole file is judged before anything is built.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/math.h"
#include "engine/core/type_info.h"

namespace engine {

class Object;
class Component;
class Runtime;

namespace assets_detail {

// Where a reference leads: an object that exists now (`direct`), or an object of the file
// being loaded (`node`, and `component` on it, -1 for the object itself), made later.
struct RefTarget {
    Object* direct = nullptr;
    int node = -1;
    int component = -1;
};

struct Value {
    bool boolean = false;
    int integer = 0;  // int fields and enum values
    float number = 0.0f;
    std::string text;
    Vector4 vector{0.0f};  // Vector3 (xyz) and Color
    RefTarget ref;
    std::vector<Value> items;
};

// A value that does not fit; `subpath` is the JSON path below the field ("/2" for an
// array element), empty for the field itself.
struct ValueError {
    std::string subpath;
    std::string reason;
};

// Turns the text of a reference into its target; throws ValueError (with an empty subpath)
// when it leads nowhere or does not fit.
class RefResolver {
public:
    virtual ~RefResolver() = default;
    // `id` from "@id" or "@id:TypeName"; `typeName` empty when none was written.
    virtual RefTarget ResolveObject(const FieldType& type, std::string_view id,
                                    std::string_view typeName) = 0;
    virtual RefTarget ResolveTemplate(std::string_view name) = 0;
};

// Parses and checks a value for a field type; throws ValueError.
Value ParseValue(const FieldType& type, const nlohmann::json& json, RefResolver& resolver);

// Checks every number of a value (already parsed for the field's type) against the field's
// declared range; throws ValueError naming the number, where it is and the range.
void CheckRange(const FieldInfo& field, const nlohmann::json& json);

// Writes a parsed value into a field; `bind` turns a reference target into the object or
// component it means now (nullptr leaves the reference empty).
template <class Bind>
void ApplyValue(const FieldType& type, const Value& value, void* address, Bind& bind) {
    switch (type.kind) {
        case FieldKind::Bool:
            *static_cast<bool*>(address) = value.boolean;
            break;
        case FieldKind::Int:
            *static_cast<int*>(address) = value.integer;
            break;
        case FieldKind::Float:
            *static_cast<float*>(address) = value.number;
            break;
        case FieldKind::String:
            *static_cast<std::string*>(address) = value.text;
            break;
        case FieldKind::Vector3:
            *static_cast<Vector3*>(address) = Vector3(value.vector);
            break;
        case FieldKind::Color:
            *static_cast<Color*>(address) = value.vector;
            break;
        case FieldKind::Enum:
            type.setEnum(address, value.integer);
            break;
        case FieldKind::ObjectRef:
        case FieldKind::ComponentRef:
            *static_cast<RefBase*>(address) = RefBase(bind(value.ref));
            break;
        case FieldKind::Array:
            type.arrayResize(address, value.items.size());
            for (size_t i = 0; i < value.items.size(); ++i) {
                ApplyValue(*type.element, value.items[i], type.arrayAt(address, i), bind);
            }
            break;
    }
}

// What a field type takes, for messages: "a whole number", "[x, y, z]", ...
std::string DescribeFieldType(const FieldType& type);
// What a JSON value is, for messages: "a string", "an array", ...
std::string DescribeJson(const nlohmann::json& json);

// Escapes a key for a JSON path ("~" -> "~0", "/" -> "~1").
std::string PathKey(std::string_view key);

}  // namespace assets_detail
}  // namespace engine
