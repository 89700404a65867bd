/*
 * Runs the clocks and result screens of the waypoint races. Start sets the race's class-wide
 * fields from its constant member, makes sure a record exists and starts the run. Update then
 * picks its step from two flags, missionStarted and the class-wide finished: it counts, handles
 * the finish or shows that time is up. The finish flag and the waypoint count are written from
 * outside through those class-wide fields, so they must be set up before the first counted frame.
 * The text and panel steps stop at the first scene reference that is not set.
 */
#include "game/missions/timed_race.h"

#include "engine/storage/settings.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/text.h"
#include "game/characters/done_player_health.h"
#include "game/missions/race1.h"
#include "game/missions/race3.h"
#include "game/missions/race4.h"
#include "game/missions/race_panels.h"
#include "game/state/saved_progress.h"

namespace game {

template <class Race>
void TimedRace<Race>::DescribeRace(engine::TypeInfo<Race>& t) {
    t.Name(Race::kMember.missionId);
    t.Field("player", &TimedRace::player);
    t.Field("mainCamera", &TimedRace::mainCamera);
    t.Field("gamePanel", &TimedRace::gamePanel);
    t.Field("gameOverPanel", &TimedRace::gameOverPanel);
    t.Field("missionFinishPanel", &TimedRace::missionFinishPanel);
    t.Field("missionPanel", &TimedRace::missionPanel);
    t.Field("playerControlsPanel", &TimedRace::playerControlsPanel);
    t.Field("vehicleControlsPanel", &TimedRace::vehicleControlsPanel);
    t.Field("missionStarted", &TimedRace::missionStarted);
    t.Field("raceTime", &TimedRace::raceTime, {0, 86400});
    t.Field("missionHeader", &TimedRace::missionHeader);
    t.Field("missionText", &TimedRace::missionText);
    t.Field("time", &TimedRace::time);
    t.Field("bestTime", &TimedRace::bestTime);
    t.Field("endTime", &TimedRace::endTime);
    t.Field("endBestTime", &TimedRace::endBestTime);
    t.Field("missionCompleteHeader", &TimedRace::missionCompleteHeader);
    t.Field("missionCompleteText", &TimedRace::missionCompleteText);
    t.Field("displayWaypointCount", &TimedRace::displayWaypointCount, {0, 10000});
    t.Operation("StartMission", &TimedRace::StartMission);
    t.Operation("Reset", &TimedRace::Reset);
    using S = typename Race::Statics;
    // Registered through the race's own Statics type, so each race exposes its own copies rather
    // than one shared set.
    t.Static("finished", &S::finished);
    t.Static("timer", &S::timer);
    t.Static("waypointCount", &S::waypointCount);
}

template <class Race>
void TimedRace<Race>::Start() {
    const TimedRaceMember& race = member();
    if (!race.startLog.empty()) log().Info(race.startLog);
    // Started from a car, the object tagged "Player" is the car, which has no health; the
    // reference is kept only for the record, so its absence stops nothing.
    player = runtime().FindWithTag("Player");
    playerHealth = player ? player->GetComponent<DonePlayerHealth>() : nullptr;
    // The class-wide fields outlive this component, so each one is set here rather than left to
    // its initial value.
    shared().timer = race.countdown;
    raceTime = 0.0f;
    shared().waypointCount = race.waypointTotal;
    // A finish left over from a run the scene was reloaded in would end this run at once.
    shared().finished = false;
    auto& settings = runtime().template Get<engine::Settings>();
    // Seeds the record on the first run only, so the reads below and in FinishRace find a value
    // and an existing record is kept.
    if (!settings.HasKey(race.bestTimeKey)) settings.SetFloat(race.bestTimeKey, kNoRecordTime);
    if (!RacePanelSet(*this, bestTime, "bestTime")) return;
    bestTime->text = "Best: " + BestTimeText(settings.GetFloat(race.bestTimeKey));
    StartMission();
}

template <class Race>
void TimedRace<Race>::StartMission() {
    // Set before the label checks, so a missing header or text does not keep the race from
    // running.
    missionStarted = true;
    if (!RacePanelSet(*this, missionHeader, "missionHeader")) return;
    missionHeader->text = member().header;
    if (!RacePanelSet(*this, missionText, "missionText")) return;
    missionText->text = "Get all waypoints";
}

// Started and not finished counts the clocks; started and finished handles the finish; neither
// shows the time-up panel. Finished but no longer started does nothing, which is the state
// FinishRace leaves behind.
template <class Race>
void TimedRace<Race>::Update() {
    auto& race = shared();
    if (missionStarted && !race.finished) {
        const float dt = runtime().time.deltaTime;
        // The countdown can be extended by waypoints, while raceTime only adds up, so raceTime is
        // the result. With a countdown of 10 s and one waypoint worth 5 s, after 4 s the timer
        // reads 11 and raceTime 4.
        race.timer -= dt;
        raceTime += dt;
        displayWaypointCount = race.waypointCount;
        if (!RacePanelSet(*this, time, "time")) return;
        time->text = TimeDisplay(race.timer);
        // GameOver clears missionStarted and leaves finished false, so the next frame goes to
        // ShowTimeUp.
        if (race.timer <= 0.0f) GameOver();
    } else if (missionStarted) {
        FinishRace();
    } else if (!race.finished) {
        // Taken again on every frame in this state, which is what moves the fade on step by step.
        ShowTimeUp();
    }
}

template <class Race>
void TimedRace<Race>::FinishRace() {
    log().Info(member().finishLog);
    // Cleared before anything can return early, so the finish is handled once and not again on the
    // next frame.
    missionStarted = false;
    if (!ShowResultPanel(*this, gamePanel, missionPanel, playerControlsPanel, vehicleControlsPanel,
                         missionFinishPanel)) {
        return;
    }
    // Game time runs at half speed behind the result: one real second adds 0.5 s to it.
    runtime().time.timeScale = 0.5f;
    auto& settings = runtime().template Get<engine::Settings>();
    const std::string_view key = member().bestTimeKey;
    // The count may go below 0 when more waypoints were taken than the total, hence not a test for
    // exactly 0. With a total of 13, taking 13 leaves 0 and wins; taking 12 leaves 1 and fails.
    if (shared().waypointCount <= 0.0f) {
        // Must come before the record is read for endBestTime below, so that a new best time is
        // shown at once. The failed branch leaves the record alone.
        KeepBestTime(settings, key, raceTime);
        const std::string shown = TimeDisplay(raceTime);
        if (!RacePanelSet(*this, endTime, "endTime")) return;
        endTime->text = "Time: " + shown;
        if (!RacePanelSet(*this, missionCompleteHeader, "missionCompleteHeader")) return;
        missionCompleteHeader->text = "Finished";
        missionCompleteHeader->color = kResultGreen;
        if (!RacePanelSet(*this, missionCompleteText, "missionCompleteText")) return;
        missionCompleteText->text = "Race Time: " + shown;
    } else {
        if (!RacePanelSet(*this, endTime, "endTime")) return;
        endTime->text = "Time: --:--";
        if (!RacePanelSet(*this, missionCompleteHeader, "missionCompleteHeader")) return;
        missionCompleteHeader->text = "Failed Race";
        missionCompleteHeader->color = kResultRed;
        if (!RacePanelSet(*this, missionCompleteText, "missionCompleteText")) return;
        missionCompleteText->text = "Did not get all waypoints!";
    }
    if (!RacePanelSet(*this, endBestTime, "endBestTime")) return;
    endBestTime->text = "Best: " + BestTimeText(settings.GetFloat(key));
    // The dereference relies on ShowResultPanel having returned true, which proves the panel is
    // set.
    FadeInResultPanel(*this, *missionFinishPanel);
}

template <class Race>
void TimedRace<Race>::ShowTimeUp() {
    if (!ShowResultPanel(*this, gamePanel, missionPanel, playerControlsPanel, vehicleControlsPanel,
                         missionFinishPanel)) {
        return;
    }
    if (!RacePanelSet(*this, missionCompleteHeader, "missionCompleteHeader")) return;
    // Replaces the header text that GameOver wrote on the frame before.
    missionCompleteHeader->text = "Time Up. To Slow!";
    missionCompleteHeader->color = kResultRed;
    FadeInResultPanel(*this, *missionFinishPanel);
}

template <class Race>
void TimedRace<Race>::GameOver() {
    missionStarted = false;
    if (!RacePanelSet(*this, time, "time")) return;
    // Written as fixed text because the timer usually passes zero: 0.01 s left and a 0.02 s frame
    // give -0.01.
    time->text = "00:00";
    time->color = kResultRed;
    if (!RacePanelSet(*this, missionCompleteHeader, "missionCompleteHeader")) return;
    missionCompleteHeader->text = "Time Up. Must Go Faster. Try Again";
    missionCompleteHeader->color = kResultRed;
    runtime().time.timeScale = 0.5f;
}

template <class Race>
void TimedRace<Race>::Reset() {
    const TimedRaceMember& race = member();
    // Puts back the same start values as Start, but neither touches the saved record nor starts
    // the run.
    shared().timer = race.countdown;
    raceTime = 0.0f;
    shared().waypointCount = race.waypointTotal;
    missionStarted = false;
    shared().finished = false;
    ResetRaceObject(gameObject());
    Advert();
}

template <class Race>
engine::Routine TimedRace<Race>::FailedMission() {
    co_await engine::WaitForSeconds(3.0f);
}

template <class Race>
void TimedRace<Race>::Advert() {
    log().Info("Advert");
}

// The member functions are defined in this source file, not in the header, so other files can link
// only to the races instantiated here. A further race class needs its own line.
template class TimedRace<Race1>;
template class TimedRace<Race3>;
template class TimedRace<Race4>;

}  // namespace game
