#include "game/register.h"

#include "engine/assets/component_registry.h"
#include "game/characters/done_last_player_sighting.h"
#include "game/characters/done_player_health.h"
#include "game/characters/health_bar.h"
#include "game/frontend/admob_ads.h"
#include "game/missions/mission_manager.h"
#include "game/missions/mission_progress.h"
#include "game/missions/race_car_script.h"
#include "game/state/game_manager.h"
#include "game/state/money_script.h"
#include "game/state/traffic_light.h"
#include "game/state/van_script.h"
#include "game/state/vehicle_collider.h"
#include "game/state/vehicle_script.h"
#include "game/state/water_collide.h"

// The one explicit list of every game component type. Each subsystem adds its types here.

namespace game {

void RegisterGameComponents(engine::ComponentRegistry& registry) {
    // Game state and world.
    registry.Register<GameManager>();
    registry.Register<VehicleScript>();
    registry.Register<VehicleCollider>();
    registry.Register<VanScript>();
    registry.Register<TrafficLight>();
    registry.Register<WaterCollide>();
    registry.Register<MoneyScript>();
    // Missions and races.
    registry.Register<MissionManager>();
    registry.Register<RaceCarScript>();
    registry.Register<Race1>();
    registry.Register<Race2>();
    registry.Register<Race3>();
    registry.Register<Race4>();
    registry.Register<Mission1>();
    registry.Register<Level1Manager>();
    registry.Register<Level2Manager>();
    // Characters and police.
    registry.Register<DonePlayerHealth>();
    registry.Register<DoneLastPlayerSighting>();
    registry.Register<Globals>();
    registry.Register<HealthBar>();
    // Front end.
    registry.Register<AdmobAds>();
}

}  // namespace game
