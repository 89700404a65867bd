#pragma once
// Where adverts sit on the screen, in pixels from the bottom-left corner (the UI's and the
// input's coordinates). The window draws them there and hit-tests the close button there.

#include <algorithm>

#include "engine/ads/ads.h"

namespace engine {

struct AdRect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;  // [Units: px] from bottom-left
    bool Contains(float px, float py) const {
        return px >= x && px <= x + width && py >= y && py <= y + height;
    }
};

// Density-independent units to pixels: 480 px of screen height is one pixel per unit.
inline float AdUnitScale(float screenHeight) {
    return std::max(1.0f, screenHeight / 480.0f);
}

// The standard banner, 320 x 50 units, centred at the top or the bottom edge.
inline AdRect BannerRect(AdPosition position, float screenWidth, float screenHeight) {
    const float scale = AdUnitScale(screenHeight);
    const float width = std::min(screenWidth, 320.0f * scale);
    const float height = 50.0f * scale;
    const float y = position == AdPosition::Top ? screenHeight - height : 0.0f;
    return {(screenWidth - width) * 0.5f, y, width, height};
}

// A covering ad's close button: 40 units square, 12 units in from the top-right corner.
inline AdRect CloseButtonRect(float screenWidth, float screenHeight) {
    const float scale = AdUnitScale(screenHeight);
    const float side = 40.0f * scale;
    const float margin = 12.0f * scale;
    return {screenWidth - margin - side, screenHeight - margin - side, side, side};
}

}  // namespace engine
