/*
 * Looks up a component type's described fields, operations and statics by exact name, and tells
 * which field types a numeric range applies to. The lookups share one linear search and return
 * null for an unknown name.
 */
#include "engine/core/type_info.h"

namespace engine {

template <class Info>
static const Info* FindByName(const std::vector<Info>& items, std::string_view name) {
    for (const Info& item : items) {
        if (item.name == name) return &item;
    }
    return nullptr;
}

bool IsNumericField(const FieldType& type) {
    switch (type.kind) {
        case FieldKind::Int:
        case FieldKind::Float:
        case FieldKind::Vector3:
        case FieldKind::Color:
            return true;
        // An array is judged by its element: a vector of floats is numeric, a vector of strings is
        // not.
        case FieldKind::Array:
            return IsNumericField(*type.element);
        default:
            return false;
    }
}

const FieldInfo* ComponentType::FindField(std::string_view fieldName) const {
    return FindByName(fields, fieldName);
}

const OperationInfo* ComponentType::FindOperation(std::string_view operationName) const {
    return FindByName(operations, operationName);
}

const StaticFieldInfo* ComponentType::FindStatic(std::string_view staticName) const {
    return FindByName(statics, staticName);
}

}  // namespace engine
