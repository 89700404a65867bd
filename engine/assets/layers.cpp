/*
 * Keeps layer names and numbers one to one in a small list that is searched from the front. The
 * constructor and later additions all pass through Add, which enforces the range and uniqueness
 * that both lookups depend on.
 */
#include "engine/assets/layers.h"

#include <stdexcept>

#include <fmt/format.h>

#include "engine/physics/layer_mask.h"

namespace engine {

LayerNames::LayerNames() {
    Add("Default", kDefaultLayer);
    Add("TransparentFX", 1);
    Add("Ignore Raycast", kIgnoreRaycastLayer);
    Add("UI", 5);
}

void LayerNames::Add(std::string_view name, int layer) {
    if (name.empty() || layer < 0 || layer >= kLayerCount)
        throw std::invalid_argument(
            fmt::format("layer '{}' {}: a layer is a non-empty name and a number 0..{}", name,
                        layer, kLayerCount - 1));
    // The exact pair is tested first, so repeating it returns quietly; after that, a match on one
    // half alone is a conflict.
    for (const auto& [takenName, number] : named_) {
        if (takenName == name && number == layer) return;
        if (takenName == name)
            throw std::invalid_argument(fmt::format("layer '{}' {}: '{}' already names layer {}",
                                                    name, layer, name, number));
        if (number == layer)
            throw std::invalid_argument(fmt::format("layer '{}' {}: layer {} is already named '{}'",
                                                    name, layer, layer, takenName));
    }
    named_.emplace_back(name, layer);
}

std::optional<int> LayerNames::Find(std::string_view name) const {
    for (const auto& [layerName, layer] : named_) {
        if (layerName == name) return layer;
    }
    return std::nullopt;
}

// The view points into the table's own string, so do not hold it across a later Add, which may
// move the strings.
std::string_view LayerNames::NameOf(int layer) const {
    for (const auto& [layerName, number] : named_) {
        if (number == layer) return layerName;
    }
    return {};
}

}  // namespace engine
