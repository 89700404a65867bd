#include "game/state/money_script.h"

#include "engine/storage/settings.h"
#include "game/state/game_manager.h"
#include "game/state/saved_progress.h"

namespace game {

bool CollectMoney(engine::Component& collector, engine::GameObject& pickup) {
    // Destroy applies at the end of the frame; the mark shows that a collector has taken it.
    if (pickup.destroyRequested()) return false;
    engine::Runtime& runtime = collector.runtime();
    runtime.log.Info("Monies");
    const auto* money = pickup.GetComponent<MoneyScript>();
    auto& shared = runtime.statics<GameManager>();
    shared.money += money ? money->moneyValue : 0;
    runtime.Get<engine::Settings>().SetInt(keys::kMoney, shared.money);
    runtime.Destroy(pickup);
    return true;
}

}  // namespace game
