/*
 * Keeps a group's alpha in range and finds the fade a subtree ends up with by multiplying upwards
 * through its ancestors.
 */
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
    // Every enabled group on an ancestor counts, as the UI draws them.
    for (const Transform* t = transform().parent(); t; t = t->parent()) {
        // Gathered over the whole object before the climb stops, so groups beside an ignoring one
        // still multiply in. An own alpha of 0.5 under an ignoring group of 0.5 gives 0.25,
        // whatever lies higher up.
        bool ignoresParents = false;
        for (const CanvasGroup* group : t->gameObject().GetComponents<CanvasGroup>()) {
            if (!group->enabled()) continue;
            result *= group->alpha();
            ignoresParents = ignoresParents || group->ignoreParentGroups;
        }
        if (ignoresParents) break;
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
