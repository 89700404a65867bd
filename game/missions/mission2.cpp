/*
 * Runs one survival attempt from creation to result, with missionStarted as the switch between its
 * phases. Start finds the character by tag, prepares the stored record and calls StartMission,
 * which sets the switch. From then on each Update copies the character's position into the shared
 * sighting record, then either adds the frame to the clock or hands over to EndMission. EndMission
 * clears the switch first, so the result is worked out once. Reset returns the component to idle.
 */
#include "game/missions/mission2.h"

#include "engine/storage/settings.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/text.h"
#include "game/characters/done_last_player_sighting.h"
#include "game/characters/done_player_health.h"
#include "game/state/hud_style.h"
#include "game/state/saved_progress.h"
#include "game/state/shot_effects.h"

namespace game {

namespace {

// An unset panel is passed over silently, so the remaining panels still switch. References that
// must exist go through Missing instead, which warns and stops the step.
void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
    if (object) object->SetActive(active);
}

}  // namespace

void Mission2::Describe(engine::TypeInfo<Mission2>& t) {
    t.Name("Mission2");
    t.Field("playerHealth", &Mission2::playerHealth);
    t.Field("lastPlayerSighting", &Mission2::lastPlayerSighting);
    t.Field("player", &Mission2::player);
    t.Field("gamePanel", &Mission2::gamePanel);
    t.Field("gameOverPanel", &Mission2::gameOverPanel);
    t.Field("missionPanel", &Mission2::missionPanel);
    t.Field("playerControlsPanel", &Mission2::playerControlsPanel);
    t.Field("VehicleControlsPanel", &Mission2::VehicleControlsPanel);
    t.Field("missionStarted", &Mission2::missionStarted);
    t.Field("timer", &Mission2::timer, {-1e6, 1e6});
    t.Field("missionHeader", &Mission2::missionHeader);
    t.Field("missionText", &Mission2::missionText);
    t.Field("time", &Mission2::time);
    t.Field("bestTime", &Mission2::bestTime);
    t.Field("endTime", &Mission2::endTime);
    t.Field("endBestTime", &Mission2::endBestTime);
    t.Field("missionCompleteHeader", &Mission2::missionCompleteHeader);
    t.Field("missionCompleteText", &Mission2::missionCompleteText);
    t.Operation("StartMission", &Mission2::StartMission);
    t.Operation("Reset", &Mission2::Reset);
    t.Static("finished", &Statics::finished);
}

// True means the reference is null and has been warned about; callers return at once, so work
// placed before a check still happens and work after it does not.
bool Mission2::Missing(const engine::Object* reference, const char* field) {
    if (reference) return false;
    WarnFieldNotSet(*this, field, "mission 2 skips the rest of its step");
    return true;
}

void Mission2::Start() {
    log().Info("On Start : Starting Mission 2 Most Wanted");
    // The lookup happens once. The reference then stays on the character even when the tag later
    // moves to a car he drives.
    engine::GameObject* found = runtime().FindWithTag("Player");
    player = found;
    playerHealth = found ? found->GetComponent<DonePlayerHealth>() : nullptr;
    timer = 0.0f;
    // Only a first start stores the no-record value: a stored time is the player's record.
    auto& settings = runtime().Get<engine::Settings>();
    if (!settings.HasKey(keys::kMission2Best)) settings.SetFloat(keys::kMission2Best, 0.0f);
    if (bestTime) bestTime->text = "Best: " + BestTimeText(settings.GetFloat(keys::kMission2Best));
    StartMission();
}

void Mission2::StartMission() {
    // Set before the label checks, so a missing label costs only its text and the run still
    // starts.
    missionStarted = true;
    if (Missing(missionHeader.get(), "missionHeader")) return;
    missionHeader->text = "Cops Most Wanted";
    if (Missing(missionText.get(), "missionText")) return;
    missionText->text = "kill or be killed!!";
}

void Mission2::Update() {
    if (!missionStarted) return;
    // Every step, the last one too: the police always know where the player is.
    if (Missing(player.get(), "player (the object tagged \"Player\")")) return;
    if (Missing(lastPlayerSighting.get(), "lastPlayerSighting")) return;
    lastPlayerSighting->position = player->transform().position();
    if (Missing(playerHealth.get(), "playerHealth (of the object tagged \"Player\")")) return;
    // At 0 the player is dead (he falls and the police stop shooting): the run ends there,
    // not only below it.
    if (playerHealth->health > 0.0f) {
        // Only a step that finds the player alive adds time; the one that finds him dead leaves
        // the clock as it was. The addition also precedes the label check, so an unset clock label
        // does not hold time back.
        timer += runtime().time.deltaTime;
        if (Missing(time.get(), "time")) return;
        time->text = TimeDisplay(timer);
        return;
    }
    EndMission();
}

// The switch and the record come before the first reference check, so a missing panel or label can
// neither lose the time nor make the ending run again.
void Mission2::EndMission() {
    missionStarted = false;
    auto& settings = runtime().Get<engine::Settings>();
    // Strictly greater: with 60 s stored, 60 s changes nothing and 60.25 s replaces it. The
    // best-time label below reads the setting again, so it already shows a new record.
    if (timer > settings.GetFloat(keys::kMission2Best))
        settings.SetFloat(keys::kMission2Best, timer);
    runtime().time.timeScale = 0.5f;
    SetActive(gamePanel, false);
    SetActive(missionPanel, false);
    SetActive(playerControlsPanel, false);
    SetActive(VehicleControlsPanel, false);
    if (Missing(gameOverPanel.get(), "gameOverPanel")) return;
    gameOverPanel->SetActive(true);
    SetActive(playerControlsPanel, false);
    if (Missing(endTime.get(), "endTime")) return;
    endTime->text = "This Time: " + TimeDisplay(timer);
    if (Missing(endBestTime.get(), "endBestTime")) return;
    endBestTime->text = "Best Time: " + TimeDisplay(settings.GetFloat(keys::kMission2Best));
    if (Missing(missionCompleteHeader.get(), "missionCompleteHeader")) return;
    missionCompleteHeader->text = "Mission Over";
    missionCompleteHeader->color = kResultGreen;
    if (Missing(missionCompleteText.get(), "missionCompleteText")) return;
    missionCompleteText->text = "You Lasted: " + TimeDisplay(timer);
    if (auto* group = gameOverPanel->GetComponent<engine::CanvasGroup>()) {
        FadeInStep(*group, runtime().time.deltaTime);
    }
}

// With the switch cleared, Update stays idle even if the object is activated again, until
// StartMission runs. The stored record is left alone.
void Mission2::Reset() {
    timer = 0.0f;
    missionStarted = false;
    statics<Mission2>().finished = false;
    gameObject().SetActive(false);
    Advert();
}

engine::Routine Mission2::FailedMission() {
    co_await engine::WaitForSeconds(3.0f);
}

void Mission2::Advert() {
    log().Info("Advert");
}

}  // namespace game
