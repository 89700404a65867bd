/*
 * Runs a timed way-point race in which the manager judges and the race trigger reports through
 * shared statics. Start puts those statics back to a fresh attempt, then Update counts down every
 * frame and turns an empty clock or a raised wayPointFail into GameOver, and a raised
 * mission2Complete into GameComplete. The losses are tested before the completion, so a lost level
 * is never paid. Both outcomes set the time scale to 0, which also freezes the countdown.
 */
#include "game/missions/level2_manager.h"

#include "engine/storage/settings.h"
#include "engine/ui/text.h"
#include "game/missions/mission_manager.h"
#include "game/state/saved_progress.h"

namespace game {

void Level2Manager::Describe(engine::TypeInfo<Level2Manager>& t) {
    t.Name("Level2Manager");
    t.Field("mission1", &Level2Manager::mission1);
    t.Field("gameOverReason", &Level2Manager::gameOverReason);
    t.Field("raceTime", &Level2Manager::raceTime);
    t.Field("timerFormatted", &Level2Manager::timerFormatted);
    t.Field("gameOver", &Level2Manager::gameOver);
    t.Field("gameEnding", &Level2Manager::gameEnding);
    t.Field("gameComplete", &Level2Manager::gameComplete);
    t.Field("gameOverPanel", &Level2Manager::gameOverPanel);
    t.Field("gamePanel", &Level2Manager::gamePanel);
    t.Field("missionCompletePanel", &Level2Manager::missionCompletePanel);
    t.Field("cameraHotel", &Level2Manager::cameraHotel);
    t.Field("timer", &Level2Manager::timer, {0, 86400});
    t.Field("runningAdvert", &Level2Manager::runningAdvert);
    t.Operation("GameOver", &Level2Manager::GameOver);
    t.Operation("GameComplete", &Level2Manager::GameComplete);
    t.Static("raceTimer", &Statics::raceTimer);
    t.Static("wayPointCount", &Statics::wayPointCount);
    t.Static("wayPointFail", &Statics::wayPointFail);
    t.Static("mission2Complete", &Statics::mission2Complete);
}

void Level2Manager::Start() {
    if (mission1)
        mission1->text = "Race through the waypoints to get to the finish line. REWARD = G$2000";
    timer = 0.0f;
    runningAdvert = false;
    Statics& level = statics<Level2Manager>();
    level.mission2Complete = false;
    time().timeScale = 1.0f;
    // The statics keep the values of the last attempt. A countdown left at or below zero would
    // lose the new one on its first Update.
    level.raceTimer = kStartSeconds;
    level.wayPointCount = 0;
    level.wayPointFail = false;
    gameEnding = false;
    // A race offer declined in the city stays selected across scene loads, and the race
    // trigger would then take the level's way points for that race's.
    statics<MissionManager>().currentSelectdMission.clear();
}

void Level2Manager::Update() {
    Statics& level = statics<Level2Manager>();
    const float dt = time().deltaTime;
    if (!gameOver) timer += dt;
    if (timer > kOpeningShotSeconds) {
        if (gamePanel) gamePanel->SetActive(true);
        if (cameraHotel) runtime().Destroy(*cameraHotel);
    }
    level.raceTimer -= dt;
    // Running out of time is judged first. GameOver sets gameOver, so a finish reported in the
    // same frame can neither replace this reason nor complete the level.
    if (level.raceTimer <= 0.0f && !gameEnding) {
        gameEnding = true;
        SetReason("Out of time. Must go faster");
        GameOver();
    }
    // Once lost, the level stays lost: a short finish is told once, and a finish flag that
    // also raises the completion pays nothing.
    if (level.wayPointFail && !gameOver) {
        SetReason("Did not get all waypoints. Try Again!");
        GameOver();
    }
    // Formatted after the subtraction, so the label shows what is left at this frame: 20 s less a
    // frame of 0.02 s reads 00:19.
    timerFormatted = TimeDisplay(level.raceTimer);
    if (raceTime) raceTime->text = timerFormatted;
    if (level.mission2Complete && !gameOver) GameComplete();
}

void Level2Manager::GameOver() {
    gameOver = true;
    time().timeScale = 0.0f;
    if (gameOverPanel) gameOverPanel->SetActive(true);
    log().Info("Gameover");
    if (!runningAdvert) {
        log().Info("runningAd");
        runningAdvert = true;
        Advert();
    }
}

void Level2Manager::GameComplete() {
    // mission2Complete stays raised and Update calls in here every frame while it does, so without
    // this guard the reward would be added each time. A balance of 500 becomes 2500 and stays
    // there.
    if (gameComplete) return;
    gameComplete = true;
    if (mission1) mission1->text = "Mission Complete";
    if (missionCompletePanel) missionCompletePanel->SetActive(true);
    time().timeScale = 0.0f;
    auto& settings = runtime().Get<engine::Settings>();
    settings.SetInt(keys::kMoney, settings.GetInt(keys::kMoney) + kReward);
}

void Level2Manager::SetReason(const char* text) {
    if (gameOverReason) gameOverReason->text = text;
}

void Level2Manager::Advert() {
    log().Info("Advert");
}

}  // namespace game
