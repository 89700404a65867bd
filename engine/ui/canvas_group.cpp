#include "engine/ui/canvas_group.h"

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/core/runtime.h"  // Component::transform() is defined here

namespace engine {

float CanvasGroup::alpha() const {
    return Clamp01(alpha_);
}

void CanvasGroup::SetAlpha(float alpha) {
    alpha_ = Clamp01(alpha);
}

float CanvasGroup::effectiveAlpha() const {
    float result = alpha();
    if (ignoreParentGroups) return result;
    for (const Transform* t = transform().parent(); t; t = t->parent()) {
        const CanvasGroup* group = t->gameObject().GetComponent<CanvasGroup>();
        if (!group || !group->enabled()) continue;
        result *= group->alpha();
        if (group->ignoreParentGroups) break;
    }
    return result;
}

void CanvasGroup::Describe(TypeInfo<CanvasGroup>& t) {
    t.Name("CanvasGroup");
    t.Field("alpha", &CanvasGroup::alpha_, {0, 1});
    t.Field("interactable", &CanvasGroup::interactable);
    t.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
    t.Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

}  // namespace engine
