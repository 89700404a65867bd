#pragma once
// EndPanelStack: one end panel on screen at a time. An end panel (game over, a mission's
// result, a level's completion) hides the in-play panels beneath it (the clock, the mission
// panel, the distance bar, the controls), and when a second end panel comes up while one
// shows, the later one replaces the earlier on screen. Hiding is on screen only: each
// managed panel gets a canvas group of its own that this component fades to 0 and makes let
// pointers through, so the panels' active flags, their own fades and every step that shows
// or hides them run as before. Two panels that come up in the same frame: the one later in
// `endPanels` shows.

#include <vector>

#include "engine/core/engine.h"

namespace engine {
class Camera;
class CanvasGroup;
}  // namespace engine

namespace game {

class EndPanelStack : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> endPanels;
    std::vector<engine::Ref<engine::GameObject>> playPanels;

    void Awake();
    void LateUpdate();

    // The end panel on screen, or null.
    engine::GameObject* shown() const { return shown_.get(); }
    // Whether a managed panel is hidden on screen this frame.
    bool HiddenOnScreen(const engine::GameObject& panel) const;

    static void Describe(engine::TypeInfo<EndPanelStack>& t);

private:
    struct Managed {
        engine::Ref<engine::GameObject> panel;
        engine::Ref<engine::CanvasGroup> hider;
        bool end = false;
        long shownSince = -1;  // the order in which an end panel came up; -1 while inactive
        std::vector<engine::Ref<engine::Camera>> mapsOff;  // map views this switched off
    };
    void Hide(Managed& managed, bool hidden);

    std::vector<Managed> managed_;
    engine::Ref<engine::GameObject> shown_;
    long nextOrder_ = 0;
};

}  // namespace game
