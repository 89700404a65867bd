#pragma once
// Quality levels: the graphics settings the game selects by index (0 lowest to 3 highest).
// The renderer reads the current level's settings each frame.

#include <string>
#include <vector>

#include "engine/core/service.h"

namespace engine {

class Runtime;

enum class ShadowQuality { Off, Hard, Soft };

struct QualityLevel {
    std::string name;
    ShadowQuality shadows = ShadowQuality::Hard;
    float drawDistance = 300.0f;   // [Units: m] [Limit: > 0] far clip of the main camera
    float resolutionScale = 1.0f;  // [Limit: 0.25..1] render size over window size
    int antiAliasing = 0;          // multisampling samples: 0, 2, 4 or 8
    bool smoothEdges = false;      // anti-aliasing by filtering the finished picture instead
};

class Quality : public Service {
public:
    explicit Quality(Runtime& runtime);

    // Selects a level; an index outside the levels logs one warning and changes nothing.
    void SetLevel(int index);
    int level() const { return level_; }
    const QualityLevel& current() const { return levels_[static_cast<size_t>(level_)]; }
    const std::vector<QualityLevel>& levels() const { return levels_; }
    std::vector<std::string> names() const;
    // Rises on every SetLevel that selects a level, so the renderer can notice a change.
    int version() const { return version_; }

private:
    Runtime& runtime_;
    std::vector<QualityLevel> levels_;
    int level_ = 2;
    int version_ = 0;
};

}  // namespace engine
