/*
 * Turns the Ui service's draw list into canvas calls in list order, so later items cover earlier
 * ones.
 */
#include "engine/render/ui_painter.h"

#include "engine/core/runtime.h"
#include "engine/ui/ui.h"

namespace engine {

std::function<void(UiCanvas&)> UiPainter(Runtime& runtime) {
    // Holds the runtime by reference, so the runtime must outlive the returned function.
    return [&runtime](UiCanvas& canvas) {
        for (const UiDrawItem& item : runtime.Get<Ui>().DrawList()) {
            const ScreenRect rect{item.rect.x, item.rect.y, item.rect.width, item.rect.height};
            if (item.kind == UiDrawItem::Kind::Rect) {
                canvas.FillRect(rect, item.color);
            } else {
                canvas.Text(rect, item.text, item.color, item.fontSize, item.alignment);
            }
        }
    };
}

}  // namespace engine
