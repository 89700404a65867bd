#pragma once
// Layer names. A layer is a number 0..31; a few have names, as scene files write them.

#include <optional>
#include <string_view>

namespace engine {

inline constexpr int kLayerCount = 32;

// The layer of a name ("Water" -> 4); nullopt for a name that is not in the table.
std::optional<int> LayerFromName(std::string_view name);
// The name of a layer, or an empty view for an unnamed or out-of-range layer.
std::string_view LayerName(int layer);

}  // namespace engine
