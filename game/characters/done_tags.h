#pragma once
// DoneTags: the tag names of the police set, as constants. No behaviour.
// DonePlayerInventory: whether the player carries the key. No behaviour.

#include <string_view>

#include "engine/core/engine.h"

namespace game {

class DoneTags : public engine::Behaviour {
public:
    static constexpr std::string_view player = "Player";
    static constexpr std::string_view alarm = "AlarmLight";
    static constexpr std::string_view siren = "Siren";
    static constexpr std::string_view gameController = "GameController";
    static constexpr std::string_view mainLight = "MainLight";
    static constexpr std::string_view fader = "Fader";
    static constexpr std::string_view enemy = "Enemy";

    static void Describe(engine::TypeInfo<DoneTags>& t) { t.Name("DoneTags"); }
};

class DonePlayerInventory : public engine::Behaviour {
public:
    bool hasKey = false;

    static void Describe(engine::TypeInfo<DonePlayerInventory>& t) {
        t.Name("DonePlayerInventory");
        t.Field("hasKey", &DonePlayerInventory::hasKey);
    }
};

}  // namespace game
