/*
 * Runs a staged mission: follow a van within a distance band, stop in a zone, enter a yard, take
 * out four soldiers and drive away. While missionStarted is set, each Update measures the distance
 * or shows a band failure, then checks the player's health, then acts on the shared mission1Stage.
 * That stage is advanced from outside, except for the step from 4 to 5, which is taken here once
 * all four soldiers are dead. Each ending clears missionStarted, so Update falls idle until
 * StartMission is called again. Reset puts the scene back for a replay and switches the mission's
 * own object off.
 */
#include "game/missions/mission1.h"

#include "engine/animation/animator.h"
#include "engine/storage/settings.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/vehicles/route_follower.h"
#include "game/characters/done_player_health.h"
#include "game/characters/public_character.h"
#include "game/state/hud_style.h"
#include "game/state/saved_progress.h"
#include "game/state/shot_effects.h"

namespace game {

namespace {

// Passes over an unset reference without a word. It serves the objects whose absence need not stop
// a step; those a step depends on go through Missing, which warns and ends it.
void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
    if (object) object->SetActive(active);
}

// A soldier without an animator counts as alive, so the mission cannot leave stage 4 while one of
// the four lacks it.
bool SoldierDead(const engine::GameObject& soldier) {
    const auto* animator = soldier.GetComponentInChildren<engine::Animator>(true);
    return animator && animator->GetBool("Dead");
}

}  // namespace

// Takes the shifted distance, not the raw one. Both ranges include their edges, and the two
// answers are worked out independently, so a distance can be out of the green without failing the
// mission.
DistanceBand ClassifyDistance(float actualDistance) {
    DistanceBand band;
    band.green = actualDistance >= Mission1::kGreenFrom && actualDistance <= Mission1::kGreenTo;
    band.fails =
        actualDistance <= Mission1::kFailAtOrBelow || actualDistance >= Mission1::kFailAtOrAbove;
    return band;
}

void Mission1::Describe(engine::TypeInfo<Mission1>& t) {
    t.Name("Mission1");
    t.Field("player", &Mission1::player);
    t.Field("distanceSlider", &Mission1::distanceSlider);
    t.Field("slider", &Mission1::slider);
    t.Field("yellowVan", &Mission1::yellowVan);
    t.Field("vanStartPos", &Mission1::vanStartPos, {-1e6, 1e6});
    t.Field("distance", &Mission1::distance, {-1e6, 1e6});
    t.Field("actualDistance", &Mission1::actualDistance, {-1e6, 1e6});
    t.Field("gameOver", &Mission1::gameOver);
    t.Field("gameOverPanel", &Mission1::gameOverPanel);
    t.Field("gamePanel", &Mission1::gamePanel);
    t.Field("missionFinishPanel", &Mission1::missionFinishPanel);
    t.Field("timer", &Mission1::timer, {-1e6, 1e6});
    t.Field("waypoint1", &Mission1::waypoint1);
    t.Field("waypoint2", &Mission1::waypoint2);
    t.Field("waypoint3", &Mission1::waypoint3);
    t.Field("playerHealth", &Mission1::playerHealth);
    t.Field("missionPanel", &Mission1::missionPanel);
    t.Field("playerControlsPanel", &Mission1::playerControlsPanel);
    t.Field("VehicleControlsPanel", &Mission1::VehicleControlsPanel);
    t.Field("missionStarted", &Mission1::missionStarted);
    t.Field("missionHeader", &Mission1::missionHeader);
    t.Field("missionText", &Mission1::missionText);
    t.Field("time", &Mission1::time);
    t.Field("bestTime", &Mission1::bestTime);
    t.Field("endTime", &Mission1::endTime);
    t.Field("endBestTime", &Mission1::endBestTime);
    t.Field("missionCompleteHeader", &Mission1::missionCompleteHeader);
    t.Field("missionCompleteText", &Mission1::missionCompleteText);
    t.Field("gameOverText1", &Mission1::gameOverText1);
    t.Field("soldier1", &Mission1::soldier1);
    t.Field("soldier2", &Mission1::soldier2);
    t.Field("soldier3", &Mission1::soldier3);
    t.Field("soldier4", &Mission1::soldier4);
    t.Field("soldier1Dead", &Mission1::soldier1Dead);
    t.Field("soldier2Dead", &Mission1::soldier2Dead);
    t.Field("soldier3Dead", &Mission1::soldier3Dead);
    t.Field("soldier4Dead", &Mission1::soldier4Dead);
    t.Operation("StartMission", &Mission1::StartMission);
    t.Operation("Reset", &Mission1::Reset);
    t.Static("vanEnd", &Statics::vanEnd);
    t.Static("mission1Stage", &Statics::mission1Stage);
    t.Static("finished", &Statics::finished);
}

// Returns true when the reference is absent, so callers read as "if missing, stop here". Whatever
// a step did before the check stays done, which is why the order of writes in the methods below
// matters.
bool Mission1::Missing(const engine::Object* reference, const char* field) {
    if (reference) return false;
    WarnFieldNotSet(*this, field, "mission 1 skips the rest of its step");
    return true;
}

void Mission1::Start() {
    engine::GameObject* found = runtime().FindWithTag("Player");
    player = found;
    // Health is read from the object found here for the whole mission, whereas MeasureDistance
    // looks the player up again in each step.
    playerHealth = found ? found->GetComponent<DonePlayerHealth>() : nullptr;
    statics<Mission1>().mission1Stage = 0;
    // Only a first start stores the no-record value: a stored best is the player's record.
    auto& settings = runtime().Get<engine::Settings>();
    if (!settings.HasKey(keys::kMission1Best))
        settings.SetFloat(keys::kMission1Best, kNoRecordBest);
    statics<Mission1>().vanEnd = false;
    if (yellowVan) {
        // Taken before the mission begins, because Reset puts the van back at this place and
        // rotation.
        vanStartPos = yellowVan->transform().position();
        vanStartRot = yellowVan->transform().rotation();
    }
    // Read after the no-record value has been stored, so the key is there even on a first start.
    if (bestTime) bestTime->text = "Best: " + BestTimeText(settings.GetFloat(keys::kMission1Best));
    StartMission();
}

void Mission1::StartMission() {
    // Set before the labels are checked, so a missing label costs only its text and the mission
    // still runs.
    missionStarted = true;
    if (Missing(missionHeader.get(), "missionHeader")) return;
    missionHeader->text = "White Van Man";
    if (Missing(missionText.get(), "missionText")) return;
    missionText->text = "Follow the Van";
}

void Mission1::Update() {
    if (!missionStarted) return;
    // The four parts run in order in the same step; a result shown here keeps its own record.
    bool resultShown = false;
    // MeasureDistance sets gameOver and the failure is shown on the next Update. That step
    // measures nothing, so the timer and the distance keep the values that failed.
    if (gameOver) {
        resultShown = true;
        if (!ShowDistanceFailure()) return;
    } else if (!MeasureDistance()) {
        return;
    }
    if (!playerHealth) {
        WarnFieldNotSet(*this, "playerHealth (of the object tagged \"Player\")",
                        "the player's death goes unseen");
    } else if (playerHealth->health <= 0.0f) {
        // The stage step still runs after a death, so it must be told that a result is already on
        // show.
        resultShown = true;
        if (!ShowDeath()) return;
    }
    RunStageStep(resultShown);
}

bool Mission1::ShowDistanceFailure() {
    // Cleared before any reference is checked, so the mission ends here even when a panel or label
    // is missing and the rest is skipped.
    missionStarted = false;
    log().Info("Mission1 Failed");
    runtime().time.timeScale = 0.5f;
    SetActive(gamePanel, false);
    SetActive(missionPanel, false);
    SetActive(playerControlsPanel, false);
    if (Missing(missionFinishPanel.get(), "missionFinishPanel")) return false;
    missionFinishPanel->SetActive(true);
    if (Missing(missionCompleteText.get(), "missionCompleteText")) return false;
    // Compares the raw distance, kept from the step that broke the band, and not the shifted value
    // shown on the slider.
    missionCompleteText->text = distance < 50.0f ? "You got too close and spooked the driver!"
                                                 : "You lost him. Try and keep up!";
    if (Missing(missionCompleteHeader.get(), "missionCompleteHeader")) return false;
    missionCompleteHeader->text = "Mission Failed";
    missionCompleteHeader->color = kResultRed;
    if (auto* group = missionFinishPanel->GetComponent<engine::CanvasGroup>()) {
        FadeInStep(*group, runtime().time.deltaTime);
    }
    return true;
}

bool Mission1::MeasureDistance() {
    timer += runtime().time.deltaTime;
    if (Missing(time.get(), "time")) return false;
    time->text = TimeDisplay(timer);
    // A deactivated van still counts: the distance is taken to where it was left.
    if (yellowVan && statics<Mission1>().mission1Stage <= 2) {
        // Looked up by tag in every step, so the distance is taken to whichever object carries the
        // tag now.
        player = runtime().FindWithTag("Player");
        if (Missing(player.get(), "player (the object tagged \"Player\")")) return false;
        distance =
            engine::Distance(yellowVan->transform().position(), player->transform().position());
        actualDistance = distance - kBandOffset;
        if (Missing(distanceSlider.get(), "distanceSlider")) return false;
        distanceSlider->SetValue(actualDistance);
        const DistanceBand band = ClassifyDistance(actualDistance);
        if (Missing(slider.get(), "slider")) return false;
        slider->color = band.green ? kResultGreen : kResultRed;
        // Only ever set here, never cleared: coming back into the band does not undo a failure.
        // Reset clears it.
        if (band.fails) gameOver = true;
    } else {
        if (Missing(slider.get(), "slider")) return false;
        slider->SetEnabled(false);
        if (Missing(distanceSlider.get(), "distanceSlider")) return false;
        distanceSlider->SetValue(kSliderNeutral);
    }
    return true;
}

bool Mission1::ShowDeath() {
    missionStarted = false;
    runtime().time.timeScale = 0.5f;
    SetActive(gamePanel, false);
    SetActive(missionPanel, false);
    SetActive(playerControlsPanel, false);
    if (Missing(gameOverPanel.get(), "gameOverPanel")) return false;
    gameOverPanel->SetActive(true);
    if (Missing(gameOverText1.get(), "gameOverText1")) return false;
    gameOverText1->text = "You died!";
    gameOverText1->color = kResultRed;
    if (auto* group = gameOverPanel->GetComponent<engine::CanvasGroup>()) {
        FadeInStep(*group, runtime().time.deltaTime);
    }
    return true;
}

bool Mission1::RunStageStep(bool resultShownThisStep) {
    // A reference to the shared static, so the assignment in case 4 is seen by everything that
    // reads the stage. The cases repeat in every step while their stage lasts and therefore only
    // set states that bear repeating.
    int& stage = statics<Mission1>().mission1Stage;
    switch (stage) {
        case 2:
            if (Missing(missionText.get(), "missionText")) return false;
            missionText->text = "Stop in the zone & get out of car";
            return true;
        case 3:
            if (Missing(missionText.get(), "missionText")) return false;
            missionText->text = "Enter the yard";
            SetActive(waypoint1, false);
            SetActive(waypoint2, true);
            return true;
        case 4: {
            if (Missing(missionText.get(), "missionText")) return false;
            missionText->text = "Take out the soldiers";
            SetActive(waypoint1, false);
            SetActive(waypoint2, false);
            // A soldier whose object is gone counts as missing, not as dead, and the step stops.
            // The bodies must therefore stay in the scene until all four are down. The tests stop
            // at the first one missing, so only that one is named in the warning.
            if (Missing(soldier1.get(), "soldier1") || Missing(soldier2.get(), "soldier2") ||
                Missing(soldier3.get(), "soldier3") || Missing(soldier4.get(), "soldier4")) {
                return false;
            }
            // Read afresh in each step and not remembered: all four must be dead in the same step
            // for the stage to move on.
            soldier1Dead = SoldierDead(*soldier1);
            soldier2Dead = SoldierDead(*soldier2);
            soldier3Dead = SoldierDead(*soldier3);
            soldier4Dead = SoldierDead(*soldier4);
            // The switch has already chosen its case, so the text and marker of stage 5 appear on
            // the next Update.
            if (soldier1Dead && soldier2Dead && soldier3Dead && soldier4Dead) stage = 5;
            return true;
        }
        case 5:
            if (Missing(missionText.get(), "missionText")) return false;
            missionText->text = "Get the van and drive out of there!";
            SetActive(waypoint3, true);
            return true;
        case 6:
            return Complete(resultShownThisStep);
        default:
            return true;
    }
}

bool Mission1::Complete(bool resultShownThisStep) {
    missionStarted = false;
    log().Info("Mission 1 Complete");
    auto& settings = runtime().Get<engine::Settings>();
    // A step that has just shown a death or a broken band is no run to keep as a record.
    if (!resultShownThisStep && timer < settings.GetFloat(keys::kMission1Best)) {
        settings.SetFloat(keys::kMission1Best, timer);
    }
    runtime().time.timeScale = 0.5f;
    SetActive(gamePanel, false);
    SetActive(missionPanel, false);
    SetActive(playerControlsPanel, false);
    SetActive(VehicleControlsPanel, false);
    if (Missing(missionFinishPanel.get(), "missionFinishPanel")) return false;
    missionFinishPanel->SetActive(true);
    if (Missing(endTime.get(), "endTime")) return false;
    endTime->text = "Time: " + TimeDisplay(timer);
    if (Missing(endBestTime.get(), "endBestTime")) return false;
    // Read back from the settings after the record step, so a new best already shows here.
    endBestTime->text = "Best Mission Time: " + TimeDisplay(settings.GetFloat(keys::kMission1Best));
    if (Missing(missionCompleteHeader.get(), "missionCompleteHeader")) return false;
    missionCompleteHeader->text = "Mission 1 Complete";
    missionCompleteHeader->color = kResultGreen;
    if (Missing(missionCompleteText.get(), "missionCompleteText")) return false;
    missionCompleteText->text = "Mission Time: " + TimeDisplay(timer);
    if (auto* group = missionFinishPanel->GetComponent<engine::CanvasGroup>()) {
        FadeInStep(*group, runtime().time.deltaTime);
    }
    return true;
}

void Mission1::Reset() {
    log().Info("Resetting Mission1");
    timer = 0.0f;
    // Left false on purpose of the replay: even with the object active again, Update does nothing
    // until StartMission sets it.
    missionStarted = false;
    statics<Mission1>().finished = false;
    gameOver = false;
    statics<Mission1>().mission1Stage = 0;
    // The van removes itself a second after its end point; without it only its steps go.
    if (yellowVan) {
        yellowVan->SetActive(true);
        // Position alone would not be enough, since the route follower keeps its own progress;
        // Restart is called after the van is back at its start.
        yellowVan->transform().SetPositionAndRotation(vanStartPos, vanStartRot);
        if (auto* route = yellowVan->GetComponent<engine::RouteFollower>()) route->Restart();
    }
    // A replay starts from the first zone with the band shown, whatever the last run left.
    SetActive(waypoint1, true);
    SetActive(waypoint2, false);
    SetActive(waypoint3, false);
    // Undoes MeasureDistance, which disables this image once the following is over and does not
    // enable it again itself.
    if (slider) slider->SetEnabled(true);
    // ... and with the yard guarded again: the four soldiers back at their posts, alive.
    for (const auto* soldier : {&soldier1, &soldier2, &soldier3, &soldier4}) {
        if (!*soldier) continue;
        if (auto* guard = (*soldier)->GetComponent<PublicCharacter>()) guard->ReturnToPost();
    }
    // Comes after the scene has been put back. With its object inactive the mission takes no
    // further steps until something activates it again.
    gameObject().SetActive(false);
    Advert();
}

void Mission1::Advert() {
    log().Info("Advert");
}

}  // namespace game
