#include "engine/assets/layers.h"

#include <array>
#include <utility>

namespace engine {

namespace {

constexpr std::array<std::pair<std::string_view, int>, 8> kNamedLayers{{
    {"Default", 0},
    {"TransparentFX", 1},
    {"Ignore Raycast", 2},
    {"Water", 4},
    {"UI", 5},
    {"Characters", 8},  // street characters' bodies: what their sight volumes leave out
    {"Scenery", 9},     // the static city (buildings, ground, walls): sight volumes leave it out
    {"Traffic", 10},    // cars the traffic drives: markers, gates, zones and pickups leave them out
}};

}  // namespace

std::optional<int> LayerFromName(std::string_view name) {
    for (const auto& [layerName, layer] : kNamedLayers) {
        if (layerName == name) return layer;
    }
    return std::nullopt;
}

std::string_view LayerName(int layer) {
    for (const auto& [layerName, number] : kNamedLayers) {
        if (number == layer) return layerName;
    }
    return {};
}

}  // namespace engine
