#include "game/missions/mission1_waypoints.h"

#include "engine/physics/collider.h"
#include "game/missions/mission1.h"

namespace game {

void Mission1Waypoints::Describe(engine::TypeInfo<Mission1Waypoints>& t) {
    t.Name("Mission1Waypoints");
    t.Field("wayPoint", &Mission1Waypoints::wayPoint, {0, 10000});
    t.Field("yellowVan", &Mission1Waypoints::yellowVan);
}

void Mission1Waypoints::OnTriggerEnter(engine::Collider& other) {
    engine::GameObject& own = other.gameObject();
    const engine::GameObject& root = own.transform().root().gameObject();
    // The van's colliders carry its tag; the character's root is named "Player", while a
    // driven vehicle carries the tag "Player" but not the name.
    const bool van = own.tag == "YellowVan";
    const bool playerOnFoot = root.name == "Player";
    const bool player = playerOnFoot || root.tag == "Player";
    int& stage = statics<Mission1>().mission1Stage;

    if (van && wayPoint == 1) {
        log().Info("Mission1: Stage 2");
        stage = 2;
    }
    if (van && wayPoint == 10) {
        log().Info("YelloVanDestroy");
        if (yellowVan) yellowVan->SetActive(false);
    }
    if (playerOnFoot && wayPoint == 1) {
        log().Info("Mission1: Stage 3");
        stage = 3;
    }
    if (playerOnFoot && wayPoint == 2) stage = 4;
    if (player && wayPoint == 3) {
        log().Info("Mission1: Complete");
        stage = 6;
    }
}

}  // namespace game
