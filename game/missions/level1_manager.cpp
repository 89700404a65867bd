/*
 * Runs a follow-the-van level as a small stage machine that Update works through every frame.
 * Start resets the shared statics, because they outlive a scene, and InVanTrigger moves the stage
 * to 1. Update itself only takes it from 1 to 2, once vanEnd is raised; stages 3 and 4 are set
 * from outside this class and merely answered here. Until the level is lost, FollowDistanceRule
 * measures the gap each frame and calls GameOver when it leaves the limits. A loss and a
 * completion both stop game time with a time scale of 0.
 */
#include "game/missions/level1_manager.h"

#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "game/missions/mission_manager.h"
#include "game/state/hud_style.h"

namespace game {

void Level1Manager::Describe(engine::TypeInfo<Level1Manager>& t) {
    t.Name("Level1Manager");
    t.Field("mission1", &Level1Manager::mission1);
    t.Field("gameOverReason", &Level1Manager::gameOverReason);
    t.Field("distanceSlider", &Level1Manager::distanceSlider);
    t.Field("slider", &Level1Manager::slider);
    t.Field("yellowVan", &Level1Manager::yellowVan);
    t.Field("player", &Level1Manager::player);
    t.Field("distance", &Level1Manager::distance, {0, 1e5});
    t.Field("actualDistance", &Level1Manager::actualDistance, {0, 1e5});
    t.Field("gameOver", &Level1Manager::gameOver);
    t.Field("gameOverPanel", &Level1Manager::gameOverPanel);
    t.Field("gamePanel", &Level1Manager::gamePanel);
    t.Field("missionCompletePanel", &Level1Manager::missionCompletePanel);
    t.Field("cameraHotel", &Level1Manager::cameraHotel);
    t.Field("timer", &Level1Manager::timer, {0, 86400});
    t.Field("runningAdvert", &Level1Manager::runningAdvert);
    t.Field("parkArrow", &Level1Manager::parkArrow);
    t.Field("parkArrow2", &Level1Manager::parkArrow2);
    t.Operation("InVanTrigger", &Level1Manager::InVanTrigger);
    t.Operation("GameOver", &Level1Manager::GameOver);
    t.Static("mission1Stage", &Statics::mission1Stage);
    t.Static("vanEnd", &Statics::vanEnd);
}

void Level1Manager::Start() {
    SetObjective("A van leaving the hotel has a familiar driver. Get In The Van and stay close.");
    timer = 0.0f;
    runningAdvert = false;
    statics<Level1Manager>().vanEnd = false;
    statics<Level1Manager>().mission1Stage = 0;
    time().timeScale = 1.0f;
    // A race offer declined in the city stays selected across scene loads; the level's car
    // must not take it for a running race.
    statics<MissionManager>().currentSelectdMission.clear();
}

void Level1Manager::Update() {
    Statics& level = statics<Level1Manager>();
    if (!gameOver) {
        timer += time().deltaTime;
        if (yellowVan) FollowDistanceRule();
    }
    // The reference tests empty once its object is destroyed, so the destroy happens once, while
    // the panel is simply set active again on each later frame.
    if (timer > kOpeningShotSeconds) {
        if (gamePanel) gamePanel->SetActive(true);
        if (cameraHotel) runtime().Destroy(*cameraHotel);
    }
    // vanEnd may be raised before the player is in his van; nothing happens until InVanTrigger has
    // set stage 1. Moving on to 2 makes this step run once, whereas the steps for 3 and 4 repeat
    // with the same result.
    if (level.vanEnd && level.mission1Stage == 1) {
        SetObjective("Park the van at the area shown and enter the shipping yard.");
        if (parkArrow) parkArrow->SetActive(true);
        level.mission1Stage = 2;
    }
    if (level.mission1Stage == 3) {
        SetObjective("Shoot the driver, take the money and drive the van back the hotel.");
        if (parkArrow) parkArrow->SetActive(false);
        if (parkArrow2) parkArrow2->SetActive(true);
    }
    if (level.mission1Stage == 4) {
        SetObjective("Mission Complete");
        if (parkArrow2) parkArrow2->SetActive(false);
        if (missionCompletePanel) missionCompletePanel->SetActive(true);
        time().timeScale = 0.0f;
    }
}

void Level1Manager::FollowDistanceRule() {
    // Without a follower there is no distance to measure.
    if (!player) {
        log().WarningOnce("Level1Manager.player." + gameObject().name,
                          "Level1Manager on '" + gameObject().name +
                              "': player is not set; no distance is measured");
        return;
    }
    distance = engine::Distance(yellowVan->transform().position(), player->transform().position());
    // At 40 m apart this gives 15: the bar is red but play goes on. Green runs from 25 to 75, that
    // is 50 to 100 m, and the level is lost at 0 or below (25 m) or at 100 or above (125 m).
    actualDistance = distance - kDistanceShift;
    if (distanceSlider) distanceSlider->SetValue(actualDistance);
    if (slider)
        slider->color =
            actualDistance < 25.0f || actualDistance > 75.0f ? kResultRed : kResultGreen;
    if (actualDistance <= 0.0f || actualDistance >= 100.0f) GameOver();
}

void Level1Manager::InVanTrigger() {
    SetObjective("Stay close but not too close");
    statics<Level1Manager>().mission1Stage = 1;
}

void Level1Manager::GameOver() {
    gameOver = true;
    time().timeScale = 0.0f;
    if (gameOverPanel) gameOverPanel->SetActive(true);
    log().Info("Gameover");
    if (gameOverReason) {
        // Tests the raw distance, not the shifted one. FollowDistanceRule calls in at 25 m or less
        // or at 125 m or more, so 50 tells the two losses apart.
        gameOverReason->text = distance < 50.0f ? "You got too close and spooked the driver!"
                                                : "You lost him. Try and keep up!";
    }
    // GameOver can also be called from outside as an operation; the flag lets a repeated call
    // reach Advert only once per start.
    if (!runningAdvert) {
        log().Info("runningAd");
        runningAdvert = true;
        Advert();
    }
}

void Level1Manager::SetObjective(const char* text) {
    if (mission1) mission1->text = text;
}

void Level1Manager::Advert() {
    log().Info("Advert");
}

}  // namespace game
