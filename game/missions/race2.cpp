/*
 * Runs a race against a clock that counts up, with a best time kept in the settings. Start
 * prepares the record and begins the run, and Update advances the clock until the class-wide
 * finished flag is raised by the car's contact with the finish. The next Update then ends the run,
 * stores the time and fills the result panel. Each label is checked just before it is written, and
 * a missing one ends the method there, so the order of the steps decides what still happens.
 */
#include "game/missions/race2.h"

#include "engine/storage/settings.h"
#include "engine/ui/text.h"
#include "game/characters/done_player_health.h"
#include "game/missions/race_panels.h"
#include "game/state/saved_progress.h"

namespace game {

void Race2::Describe(engine::TypeInfo<Race2>& t) {
    t.Name("Race2");
    t.Field("player", &Race2::player);
    t.Field("gamePanel", &Race2::gamePanel);
    t.Field("missionFinishPanel", &Race2::missionFinishPanel);
    t.Field("missionPanel", &Race2::missionPanel);
    t.Field("playerControlsPanel", &Race2::playerControlsPanel);
    t.Field("vehicleControlsPanel", &Race2::vehicleControlsPanel);
    t.Field("missionStarted", &Race2::missionStarted);
    t.Field("timer", &Race2::timer, {0, 86400});
    t.Field("missionHeader", &Race2::missionHeader);
    t.Field("missionText", &Race2::missionText);
    t.Field("time", &Race2::time);
    t.Field("bestTime", &Race2::bestTime);
    t.Field("endTime", &Race2::endTime);
    t.Field("endBestTime", &Race2::endBestTime);
    t.Field("missionCompleteHeader", &Race2::missionCompleteHeader);
    t.Field("missionCompleteText", &Race2::missionCompleteText);
    t.Operation("StartMission", &Race2::StartMission);
    t.Operation("Reset", &Race2::Reset);
    t.Static("finished", &Statics::finished);
}

void Race2::Start() {
    log().Info("On Start : Starting Multi Storey Race");
    // Started from a car, the object tagged "Player" is the car, which has no health; the
    // reference is kept only for the record, so its absence stops nothing.
    player = runtime().FindWithTag("Player");
    playerHealth = player ? player->GetComponent<DonePlayerHealth>() : nullptr;
    timer = 0.0f;
    // A finish left over from a run the scene was reloaded in would end this run at once.
    statics<Race2>().finished = false;
    auto& settings = runtime().Get<engine::Settings>();
    // Gives the first run a stored value to compare with and display; an existing record is left
    // alone.
    if (!settings.HasKey(keys::kRace2Best)) settings.SetFloat(keys::kRace2Best, kNoRecordTime);
    if (!RacePanelSet(*this, bestTime, "bestTime")) return;
    bestTime->text = "Best: " + BestTimeText(settings.GetFloat(keys::kRace2Best));
    StartMission();
}

// The flag is set before the labels are checked, so a missing label does not stop the clock. The
// timer is not touched here: Start and Reset bring it to zero, and calling this again only repeats
// the same texts.
void Race2::StartMission() {
    missionStarted = true;
    if (!RacePanelSet(*this, missionHeader, "missionHeader")) return;
    missionHeader->text = "Carpark Race";
    if (!RacePanelSet(*this, missionText, "missionText")) return;
    missionText->text = "Get to the top!";
}

// The frame that sees the finish adds no more time, so the result is the value last counted.
void Race2::Update() {
    if (!missionStarted) return;
    if (!statics<Race2>().finished) {
        timer += kClockRate * runtime().time.deltaTime;
        if (!RacePanelSet(*this, time, "time")) return;
        time->text = TimeDisplay(timer);
    } else {
        FinishRace();
    }
}

// Clearing missionStarted first makes this run once per race, even when a missing panel or label
// ends it early.
void Race2::FinishRace() {
    missionStarted = false;
    log().Info("Race2 finished");
    auto& settings = runtime().Get<engine::Settings>();
    // Done before any panel is looked at, so the record is kept even if the result cannot be
    // shown. The best time read further down therefore already includes this run.
    KeepBestTime(settings, keys::kRace2Best, timer);
    // Slows the game behind the result panel; closing it through MissionFinished returns the scale
    // to 1.
    runtime().time.timeScale = 0.5f;
    if (!ShowResultPanel(*this, gamePanel, missionPanel, playerControlsPanel, vehicleControlsPanel,
                         missionFinishPanel)) {
        return;
    }
    const std::string shown = TimeDisplay(timer);
    if (!RacePanelSet(*this, endTime, "endTime")) return;
    endTime->text = "Time: " + shown;
    if (!RacePanelSet(*this, endBestTime, "endBestTime")) return;
    endBestTime->text = "Best: " + BestTimeText(settings.GetFloat(keys::kRace2Best));
    if (!RacePanelSet(*this, missionCompleteHeader, "missionCompleteHeader")) return;
    missionCompleteHeader->text = "Finished";
    missionCompleteHeader->color = kResultGreen;
    if (!RacePanelSet(*this, missionCompleteText, "missionCompleteText")) return;
    missionCompleteText->text = "Race Time: " + shown;
    FadeInResultPanel(*this, *missionFinishPanel);
}

// The finished flag has to be lowered along with the rest, or the first Update of the next run
// would go straight to FinishRace with a time of zero.
void Race2::Reset() {
    timer = 0.0f;
    missionStarted = false;
    statics<Race2>().finished = false;
    ResetRaceObject(gameObject());
}

engine::Routine Race2::FailedMission() {
    co_await engine::WaitForSeconds(3.0f);
}

}  // namespace game
