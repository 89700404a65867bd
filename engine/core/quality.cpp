#include "engine/core/quality.h"

#include "engine/core/runtime.h"

namespace engine {

Quality::Quality(Runtime& runtime) : runtime_(runtime) {
    levels_ = {
        {"Low", ShadowQuality::Off, 150.0f, 0.5f, 0},
        {"Medium", ShadowQuality::Hard, 250.0f, 0.75f, 0},
        {"High", ShadowQuality::Hard, 400.0f, 1.0f, 2},
        // Smoothed edges in place of 4x multisampling, which costs a software rasteriser as
        // much again as the rest of the frame.
        {"Ultra", ShadowQuality::Soft, 600.0f, 1.0f, 0, true},
    };
}

void Quality::SetLevel(int index) {
    if (index < 0 || index >= static_cast<int>(levels_.size())) {
        runtime_.log.WarningOnce(fmt::format("quality.level.{}", index),
                                 fmt::format("Quality: there is no level {} (levels are 0 to {})",
                                             index, levels_.size() - 1));
        return;
    }
    level_ = index;
    // Choosing the level already in use also counts, so a reader can see a new version with
    // unchanged settings.
    ++version_;
}

std::vector<std::string> Quality::names() const {
    std::vector<std::string> result;
    for (const QualityLevel& level : levels_) result.push_back(level.name);
    return result;
}

}  // namespace engine
