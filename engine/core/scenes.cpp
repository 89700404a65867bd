/*
 * Holds at most one requested scene name until the runtime applies it, then swaps the old scene's
 * objects for the new one's. Both LoadScene overloads only record a name; ApplyPending passes it
 * to LoadNow, which does the swap.
 */
#include "engine/core/scenes.h"

#include <algorithm>

#include "engine/core/runtime.h"

namespace engine {

int Scenes::BuildIndexOf(std::string_view name) const {
    const auto it = std::find(buildList_.begin(), buildList_.end(), name);
    return it == buildList_.end() ? -1 : static_cast<int>(it - buildList_.begin());
}

void Scenes::LoadScene(std::string_view name) {
    pending_ = std::string(name);
}

void Scenes::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size())) {
        runtime_.log.Errorf("LoadScene: build index {} is not in the build list ({} scenes)",
                            buildIndex, buildList_.size());
        return;
    }
    pending_ = buildList_[static_cast<size_t>(buildIndex)];
}

bool Scenes::LoadNow(const std::string& name) {
    if (!source_) {
        runtime_.log.Errorf("LoadScene: no scene source to load '{}' from", name);
        return false;
    }
    // The builder is obtained before anything is unloaded, so a refusal can return with the
    // running scene intact.
    std::string error;
    std::optional<SceneBuilder> builder = source_(runtime_, name, error);
    if (!builder) {
        runtime_.log.Errorf("LoadScene: scene '{}' not loaded: {}", name, error);
        return false;
    }
    runtime_.UnloadSceneObjects();
    // Set before the batch closes, so an Awake run by EndBatch already sees the new scene as
    // active.
    active_ = {name, BuildIndexOf(name)};
    loading_ = true;
    runtime_.BeginBatch();
    (*builder)(runtime_);
    runtime_.EndBatch();
    loading_ = false;
    for (const auto& service : runtime_.services_) service->OnSceneLoaded();
    return true;
}

void Scenes::ApplyPending() {
    if (!pending_) return;
    const std::string name = std::move(*pending_);
    // Cleared before the load, so a LoadScene made during it stays pending.
    pending_.reset();
    LoadNow(name);
}

}  // namespace engine
