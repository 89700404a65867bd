/*
 * Looks up a component type's described fields, operations and statics by exact name, scanning in
 * order of registration; the first match wins, and an unknown name gives null.
 */
#include "engine/core/type_info.h"

namespace engine {

// The result points into the vector, so adding entries may invalidate it.
template <class Info>
static const Info* FindByName(const std::vector<Info>& items, std::string_view name) {
    for (const Info& item : items) {
        if (item.name == name) return &item;
    }
    return nullptr;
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
