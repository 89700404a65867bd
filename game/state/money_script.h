#pragma once
// MoneyScript: a money pickup, an instance of the "Money" template, carrying its value.

#include "engine/core/engine.h"

namespace game {

class MoneyScript : public engine::Behaviour {
public:
    int moneyValue = 0;

    // Each pickup is worth 10 to 199, drawn when it starts.
    void Start() { moneyValue = random().Range(10, 200); }

    static void Describe(engine::TypeInfo<MoneyScript>& t) {
        t.Name("MoneyScript");
        t.Field("moneyValue", &MoneyScript::moneyValue, {0, 1e6});
    }
};

// Credits a money pickup to the total and the store, and removes it: "Monies" to the log,
// GameManager.money += value, "Money" := the new total, the pickup destroyed. A pickup is
// credited once: one already taken in this step (by another collector) is left alone and
// false is returned.
bool CollectMoney(engine::Component& collector, engine::GameObject& pickup);

}  // namespace game
