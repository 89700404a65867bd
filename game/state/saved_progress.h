#pragma once
// Saved progress: every key the game keeps in the settings store, the best-time records and
// their comparison, and the three text forms of times and money shown on screen.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {
class Settings;
}

namespace game {

// The settings-store keys. Each name is written here and nowhere else.
namespace keys {
inline constexpr std::string_view kMoney = "Money";                // int: the money total
inline constexpr std::string_view kGraphicLevel = "GraphicLevel";  // int: quality level 0, 1 or 3
inline constexpr std::string_view kRace1Best = "Race1Best";        // float seconds, lower is better
inline constexpr std::string_view kRace2Best =
    "Race2Best";  // float race-2 timer units, lower is better
inline constexpr std::string_view kRace3Best = "Race3Best";        // float seconds, lower is better
inline constexpr std::string_view kRace4Best = "Race4Best";        // float seconds, lower is better
inline constexpr std::string_view kMission1Best = "Mission1Best";  // float seconds, lower is better
inline constexpr std::string_view kMission2Best =
    "Mission2Best";  // float seconds survived, higher is better
inline constexpr std::string_view kTimeBetweenInter =
    "TimeBetweenInter";                                // int, written by the adverts
inline constexpr std::string_view kAiming = "Aiming";  // int, read by a look controller
}  // namespace keys

// The title stores these when it starts and finds the key absent.
inline constexpr int32_t kStartingMoney = 100;
inline constexpr int32_t kDefaultGraphicLevel = 0;

// The stored best of a lower-is-better record that has no time yet.
inline constexpr float kNoRecordTime = 10000.0f;
// Any stored best from this value up is shown as no record.
inline constexpr float kNoRecordShownFrom = 9999.0f;
inline constexpr std::string_view kNoRecordText = "--:--";

// "mm:ss" of a count of seconds, rounded to the millisecond; whole hours are dropped
// (3725 shows "02:05") and a count below zero shows "00:00".
std::string TimeDisplay(float seconds);
// The time display of a stored best, or "--:--" when it is kNoRecordShownFrom or more.
std::string BestTimeText(float storedBest);
// The money total in plain decimal digits, with a minus sign when negative.
std::string MoneyDisplay(int32_t money);

enum class RecordOrder { LowerIsBetter, HigherIsBetter };
// "Mission2Best" keeps the longest time; every other best-time key the shortest.
RecordOrder RecordOrderOf(std::string_view key);
// Strictly better: a time equal to the stored one does not replace it.
bool IsBetterTime(RecordOrder order, float time, float storedBest);
// Compares `time` with the record stored under `key` at this moment and stores it when it is
// better. Returns true when the record was replaced.
bool KeepBestTime(engine::Settings& settings, std::string_view key, float time);

// The look sensitivity of a first-person look controller from the "Aiming" key: 0.2 when it
// holds 1, otherwise 2.0.
float AimingLookSensitivity(const engine::Settings& settings);

}  // namespace game
