/*
 * Gives the engine's component registry the game's component classes, one Register call per class,
 * and then the game's named layers. What is known about a class comes from its own static
 * Describe, which states the name, fields and operations. Once a class is registered, code in a
 * lower layer can reach it by name without including its header, as the game manager does for the
 * race trigger.
 */
#include "game/register.h"

#include "engine/assets/component_registry.h"
#include "game/characters/damage_warning.h"
#include "game/characters/done_enemy_ai.h"
#include "game/characters/done_enemy_animation.h"
#include "game/characters/done_enemy_shooting.h"
#include "game/characters/done_enemy_sight.h"
#include "game/characters/done_hash_ids.h"
#include "game/characters/done_last_player_sighting.h"
#include "game/characters/done_player_health.h"
#include "game/characters/done_tags.h"
#include "game/characters/health_bar.h"
#include "game/characters/public_character.h"
#include "game/frontend/admob_ads.h"
#include "game/frontend/title.h"
#include "game/frontend/title_exit.h"
#include "game/missions/level1_manager.h"
#include "game/missions/level2_manager.h"
#include "game/missions/mission1.h"
#include "game/missions/mission1_waypoints.h"
#include "game/missions/mission2.h"
#include "game/missions/mission_manager.h"
#include "game/missions/race1.h"
#include "game/missions/race2.h"
#include "game/missions/race3.h"
#include "game/missions/race4.h"
#include "game/missions/race_car_script.h"
#include "game/missions/van_door.h"
#include "game/player/aim_framing.h"
#include "game/player/aim_reticle.h"
#include "game/player/auto_cam.h"
#include "game/player/auto_cam_modified.h"
#include "game/player/auto_cam_new.h"
#include "game/player/auto_cam_vehicle.h"
#include "game/player/camera_collision.h"
#include "game/player/char_move.h"
#include "game/player/free_camera_look.h"
#include "game/player/free_camera_look_old.h"
#include "game/player/knock_down.h"
#include "game/player/pivot.h"
#include "game/player/rig_catch_up.h"
#include "game/player/smooth_follow_c_sharp.h"
#include "game/player/third_person_shooter.h"
#include "game/player/touch_script.h"
#include "game/player/user_input.h"
#include "game/player/user_input_old.h"
#include "game/state/bullet.h"
#include "game/state/bullet_audio.h"
#include "game/state/character_street.h"
#include "game/state/end_flag.h"
#include "game/state/end_panel_stack.h"
#include "game/state/game_manager.h"
#include "game/state/global.h"
#include "game/state/laser_sight.h"
#include "game/state/layers.h"
#include "game/state/mini_map.h"
#include "game/state/money_script.h"
#include "game/state/park_area.h"
#include "game/state/screen_marker.h"
#include "game/state/show_then_fade.h"
#include "game/state/speedometer.h"
#include "game/state/traffic_light.h"
#include "game/state/van_script.h"
#include "game/state/vehicle_collider.h"
#include "game/state/vehicle_script.h"
#include "game/state/water_collide.h"
#include "game/traffic/car_jacked_driver.h"
#include "game/traffic/traffic_driver.h"
#include "game/traffic/traffic_lanes.h"
#include "game/traffic/traffic_manager.h"

// The one explicit list of every game component type. Each subsystem adds its types here.

namespace game {

// Run this before anything looks a component up by name. A class left out of the list still
// compiles, but a lookup of its name in the registry finds nothing.
void RegisterGameComponents(engine::ComponentRegistry& registry) {
    // Game state and world.
    registry.Register<GameManager>();
    // GameManager reads isCar and isTruck from this component when a vehicle is entered, to place
    // the follow camera: distance 6.8 for a car, 10 for a truck. A vehicle without it leaves the
    // camera's distance as it was.
    registry.Register<VehicleScript>();
    registry.Register<VehicleCollider>();
    registry.Register<VanScript>();
    registry.Register<TrafficLight>();
    // Declared among the player headers, though listed here with the world types.
    registry.Register<KnockDown>();
    registry.Register<WaterCollide>();
    registry.Register<MoneyScript>();
    registry.Register<Bullet>();
    // It has no behaviour, but the shot-sound template carries it, so its name has to be known.
    registry.Register<BulletAudio>();
    registry.Register<EndFlag>();
    registry.Register<ParkArea>();
    registry.Register<Global>();
    // Registered for its name and its characterTarget field, which scenes carry although the
    // component does nothing.
    registry.Register<CharacterStreet>();
    registry.Register<MiniMap>();
    registry.Register<Speedometer>();
    registry.Register<LaserSight>();
    registry.Register<ScreenMarker>();
    registry.Register<EndPanelStack>();
    registry.Register<ShowThenFade>();
    // Missions and races.
    registry.Register<MissionManager>();
    // GameManager adds this type to a vehicle on entry and removes it on exit, both times by the
    // string "RaceCarScript". If the registered name differs, Find yields null and the vehicle
    // drives without race events, with no warning.
    registry.Register<RaceCarScript>();
    registry.Register<Race1>();
    registry.Register<Race2>();
    registry.Register<Race3>();
    registry.Register<Race4>();
    registry.Register<Mission1>();
    registry.Register<Mission1Waypoints>();
    registry.Register<Mission2>();
    registry.Register<Level1Manager>();
    registry.Register<VanDoor>();
    registry.Register<Level2Manager>();
    // On-foot player.
    registry.Register<TouchScript>();
    registry.Register<UserInput>();
    // A separate class from UserInput, with its own entry; registering one does not cover the
    // other.
    registry.Register<UserInputOld>();
    registry.Register<CharMove>();
    registry.Register<Pivot>();
    registry.Register<FreeCameraLook>();
    registry.Register<FreeCameraLookOld>();
    registry.Register<SmoothFollowCSharp>();
    registry.Register<CameraCollision>();
    registry.Register<RigCatchUp>();
    registry.Register<ThirdPersonShooter>();
    registry.Register<AimReticle>();
    registry.Register<AimFraming>();
    registry.Register<AutoCam>();
    registry.Register<AutoCamVehicle>();
    registry.Register<AutoCamNew>();
    registry.Register<AutoCamModified>();
    // Characters and police.
    registry.Register<PublicCharacter>();
    registry.Register<DonePlayerHealth>();
    registry.Register<DoneLastPlayerSighting>();
    // Not the same class as Global above. No header here bears its name, so its declaration
    // arrives through one of the other includes; the same holds for SpottedMarker and
    // DonePlayerInventory.
    registry.Register<Globals>();
    registry.Register<HealthBar>();
    registry.Register<DamageWarning>();
    registry.Register<SpottedMarker>();
    registry.Register<DoneEnemySight>();
    registry.Register<DoneEnemyAI>();
    registry.Register<DoneEnemyAnimation>();
    registry.Register<DoneEnemyShooting>();
    registry.Register<DoneHashIDs>();
    registry.Register<DoneTags>();
    registry.Register<DonePlayerInventory>();
    // Front end.
    registry.Register<AdmobAds>();
    registry.Register<Title>();
    registry.Register<TitleExit>();
    // From here to CarJackedDriver the classes come from the traffic headers, not the front end.
    registry.Register<TrafficLanes>();
    registry.Register<TrafficManager>();
    registry.Register<TrafficDriver>();
    registry.Register<CarJackedDriver>();
    // The loop adds whatever the table holds, so a new layer needs an entry there and no change
    // here.
    for (const NamedLayer& layer : kNamedLayers) registry.layers().Add(layer.name, layer.number);
}

}  // namespace game
