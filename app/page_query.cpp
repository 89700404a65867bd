/*
 * Builds one JSON text that describes the running game to a page test. Most values are read
 * straight from the runtime's services; labels come from the UI draw list, joysticks from a walk
 * over the live objects. Both kinds pass through RectJson, so their rectangles share the same four
 * keys.
 */
#include "app/page_query.h"

#include <nlohmann/json.hpp>

#include "app/state_hash.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/storage/settings.h"
#include "engine/ui/joystick.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui.h"

namespace app {
namespace {

nlohmann::json RectJson(const engine::Rect& rect) {
    return {{"x", rect.x}, {"y", rect.y}, {"w", rect.width}, {"h", rect.height}};
}

}  // namespace

std::string PageQuery(engine::Runtime& runtime, const std::string& gamepad) {
    nlohmann::json out;
    out["scene"] = runtime.scenes.GetActiveScene().name;
    out["frame"] = runtime.time.frameCount;
    out["money"] = runtime.Get<engine::Settings>().GetInt("Money");
    const auto& input = runtime.Get<engine::Input>();
    out["width"] = input.screenWidth();
    out["height"] = input.screenHeight();
    out["hash"] = FormatHash(StateHash(runtime));
    out["gamepad"] = gamepad;
    nlohmann::json texts = nlohmann::json::array();
    for (const engine::UiDrawItem& item : runtime.Get<engine::Ui>().DrawList()) {
        // Other kinds of draw item and empty labels give a test nothing to look for.
        if (item.kind != engine::UiDrawItem::Kind::Text || item.text.empty()) continue;
        nlohmann::json text = RectJson(item.rect);
        text["text"] = std::string(item.text);
        texts.push_back(std::move(text));
    }
    out["texts"] = std::move(texts);
    nlohmann::json joysticks = nlohmann::json::array();
    for (const auto& object : runtime.objects()) {
        // Objects on their way out are skipped, since a drag on them would be pointless.
        if (!object->activeInHierarchy() || object->destroyRequested()) continue;
        auto* joystick = object->GetComponent<engine::Joystick>();
        auto* rect = object->GetComponent<engine::RectTransform>();
        // A joystick without a RectTransform has no place on the screen to report.
        if (joystick && rect && joystick->isActiveAndEnabled())
            joysticks.push_back(RectJson(rect->screenRect()));
    }
    out["joysticks"] = std::move(joysticks);
    return out.dump();
}

}  // namespace app
