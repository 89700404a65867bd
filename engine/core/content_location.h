#pragma once
// Where a run reads its content from: one per Runtime (runtime.Get<ContentLocation>()). Every
// reader of content asks it for its folder when it reads: scenes, templates and the build list
// (Assets), animator controllers (Animation), sounds (Audio) and baked navmeshes (Navigation),
// so that setting the root once points them all at it.

#include <filesystem>
#include <string_view>
#include <utility>

#include "engine/core/service.h"

namespace engine {

class ContentLocation : public Service {
public:
    explicit ContentLocation(Runtime&) {}

    // "content", relative to the working directory, unless set.
    const std::filesystem::path& root() const { return root_; }
    void SetRoot(std::filesystem::path root) { root_ = std::move(root); }

    // A folder of the content: "animators", "sounds", "navmesh", ...
    std::filesystem::path Folder(std::string_view name) const { return root_ / name; }

private:
    std::filesystem::path root_ = "content";
};

}  // namespace engine
