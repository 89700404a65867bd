#pragma once
// CanvasGroup: fades and locks a whole subtree of widgets. Alpha is kept within 0..1 and
// nested groups multiply (unless a group ignores its parents); a group that is not
// interactable makes every button below it not interactable; one that does not block
// raycasts lets pointers through its widgets.

#include "engine/core/component.h"

namespace engine {

class CanvasGroup : public Component {
public:
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    float alpha() const;         // [Limit: 0..1]
    void SetAlpha(float alpha);  // clamped to 0..1
    // This group's alpha times the alpha of the enabled groups above it.
    float effectiveAlpha() const;

    static void Describe(TypeInfo<CanvasGroup>& t);

private:
    float alpha_ = 1.0f;  // as set; a value out of range from a file reads clamped
};

}  // namespace engine
