#pragma once
// Layer names. A layer is a number 0..31; a few have names, as scene files write them: the
// engine's own (Default, TransparentFX, Ignore Raycast, UI) and those the game adds at
// start-up (game::RegisterGameComponents, from the game's list of its layers).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

inline constexpr int kLayerCount = 32;

class LayerNames {
public:
    LayerNames();  // the engine's own layers

    // Names `layer`. Naming a layer again by its name is harmless; a number outside 0..31, an
    // empty name, or a name or number already taken by another throws std::invalid_argument.
    void Add(std::string_view name, int layer);

    // The layer of a name ("Default" -> 0); nullopt for a name that is not in the table.
    std::optional<int> Find(std::string_view name) const;
    // The name of a layer, or an empty view for an unnamed or out-of-range layer.
    std::string_view NameOf(int layer) const;

private:
    std::vector<std::pair<std::string, int>> named_;
};

}  // namespace engine
