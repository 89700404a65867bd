#pragma once
// Title: the title scene's menu. When it starts it applies the graphics level stored on the
// device and shows the money total; its buttons choose the graphics level, slide the
// graphics panel in and out, and start the city or one of the two level scenes.

#include "engine/core/engine.h"

namespace engine {
class Animator;
class Button;
class Text;
}  // namespace engine

namespace game {

class Title : public engine::Behaviour {
public:
    engine::Ref<engine::Animator> graphicsPanelAnim;
    engine::Ref<engine::Animator> missionsPanelAnim;  // not used
    engine::Ref<engine::Button> graphicLow;
    engine::Ref<engine::Button> graphicMed;
    engine::Ref<engine::Button> graphicHigh;
    engine::Ref<engine::Text> moneyText;

    // The graphics levels, stored under "GraphicLevel" and applied as the quality level.
    // Quality level 2 is never selected.
    static constexpr int kLow = 0;
    static constexpr int kMedium = 1;
    static constexpr int kHigh = 3;
    static constexpr int kPlaySceneBuildIndex = 1;

    void Start();

    // Buttons.
    void Play();
    void Level1();
    void Level2();
    void GraphicsIn();
    void GraphicsOut();
    void MissionsIn() {}
    void MissionsOut() {}
    void GraphicsLow() { SelectGraphicsLevel(kLow); }
    void GraphicsMed() { SelectGraphicsLevel(kMedium); }
    void GraphicsHigh() { SelectGraphicsLevel(kHigh); }

    static void Describe(engine::TypeInfo<Title>& t);

private:
    void SelectGraphicsLevel(int level);
    // The button of a graphics level; null for a value that is no level.
    engine::Button* ButtonOf(int level) const;
    void PlayPanelState(const char* state);
    void Advert();
};

}  // namespace game
