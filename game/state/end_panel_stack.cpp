/*
 * Awake gives each panel that is set in the two lists a canvas group and a record in managed_.
 * LateUpdate then picks the active end panel that came up last and passes each record to Hide,
 * which fades the group and switches map cameras. Only end panels can be picked, so play panels
 * are hidden whenever one is up.
 */
#include "game/state/end_panel_stack.h"

#include "engine/render/camera.h"
#include "engine/ui/canvas_group.h"

namespace game {

void EndPanelStack::Describe(engine::TypeInfo<EndPanelStack>& t) {
    t.Name("EndPanelStack");
    t.Field("endPanels", &EndPanelStack::endPanels);
    t.Field("playPanels", &EndPanelStack::playPanels);
}

void EndPanelStack::Awake() {
    managed_.clear();
    auto add = [this](const engine::Ref<engine::GameObject>& panel, bool end) {
        if (!panel) {
            log().WarningOnce("EndPanelStack.panel." + gameObject().name,
                              "EndPanelStack on '" + gameObject().name +
                                  "': a panel in its lists is not set; it is left as it is");
            return;
        }
        // Added after the panel's own components: a group the scene gave it stays the one
        // its steps find and fade.
        auto& hider = panel->AddComponent<engine::CanvasGroup>();
        managed_.push_back({panel, engine::Ref<engine::CanvasGroup>(hider), end, -1, {}});
    };
    for (const auto& panel : endPanels) add(panel, true);
    for (const auto& panel : playPanels) add(panel, false);
}

void EndPanelStack::Hide(Managed& managed, bool hidden) {
    if (!managed.hider) return;
    managed.hider->SetAlpha(hidden ? 0.0f : 1.0f);
    managed.hider->blocksRaycasts = !hidden;
    managed.hider->interactable = !hidden;
    if (hidden && managed.panel) {
        for (engine::Camera* map : managed.panel->GetComponentsInChildren<engine::Camera>(true)) {
            // Cameras already off are not recorded, so one switched off elsewhere is not turned on
            // by mistake later, and the repeated call each frame does not list a camera this has
            // already switched off.
            if (!map->showsMapMarkers || !map->enabled()) continue;
            map->SetEnabled(false);
            managed.mapsOff.emplace_back(*map);
        }
    } else if (!hidden) {
        for (const auto& map : managed.mapsOff)
            if (map) map->SetEnabled(true);
        managed.mapsOff.clear();
    }
}

bool EndPanelStack::HiddenOnScreen(const engine::GameObject& panel) const {
    for (const Managed& m : managed_) {
        if (m.panel.get() == &panel) return m.hider && m.hider->alpha() < 0.5f;
    }
    return false;
}

void EndPanelStack::LateUpdate() {
    Managed* top = nullptr;
    for (Managed& m : managed_) {
        if (!m.end) continue;
        const bool up = m.panel && m.panel->activeInHierarchy();
        if (!up) {
            m.shownSince = -1;
            continue;
        }
        // Numbered once per appearance: A up first gets 0, B after it gets 1 and wins. Once A has
        // been seen inactive and returns, it gets 2 and replaces B.
        if (m.shownSince < 0) m.shownSince = nextOrder_++;
        // Later up wins; in one frame the later in the list (the order above).
        if (!top || m.shownSince >= top->shownSince) top = &m;
    }
    shown_ = top ? top->panel : engine::Ref<engine::GameObject>();
    // With no end panel up, top is null and the second argument is false, so each panel is shown
    // again.
    for (Managed& m : managed_) Hide(m, top && &m != top);
}

}  // namespace game
