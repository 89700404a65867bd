#include "game/state/saved_progress.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/storage/settings.h"

namespace game {

std::string TimeDisplay(float seconds) {
    // The product of a float and 1000 is exact in a double; std::round takes halves away
    // from zero.
    double milliseconds = std::round(static_cast<double>(seconds) * 1000.0);
    // A countdown past zero (and a value that is not a number) shows as zero, never as a
    // negative field.
    if (!(milliseconds > 0.0) || !std::isfinite(milliseconds)) milliseconds = 0.0;
    const auto minutes = static_cast<int>(std::fmod(std::floor(milliseconds / 60000.0), 60.0));
    const auto wholeSeconds = static_cast<int>(std::fmod(std::floor(milliseconds / 1000.0), 60.0));
    return fmt::format("{:02}:{:02}", minutes, wholeSeconds);
}

std::string BestTimeText(float storedBest) {
    if (storedBest < kNoRecordShownFrom) return TimeDisplay(storedBest);
    return std::string(kNoRecordText);
}

std::string MoneyDisplay(int32_t money) {
    return std::to_string(money);
}

RecordOrder RecordOrderOf(std::string_view key) {
    return key == keys::kMission2Best ? RecordOrder::HigherIsBetter : RecordOrder::LowerIsBetter;
}

bool IsBetterTime(RecordOrder order, float time, float storedBest) {
    return order == RecordOrder::LowerIsBetter ? time < storedBest : time > storedBest;
}

bool KeepBestTime(engine::Settings& settings, std::string_view key, float time) {
    const RecordOrder order = RecordOrderOf(key);
    // An absent shortest-time record has no time yet; read as 0 it could never be beaten.
    const float absent = order == RecordOrder::LowerIsBetter ? kNoRecordTime : 0.0f;
    if (!IsBetterTime(order, time, settings.GetFloat(key, absent))) return false;
    settings.SetFloat(key, time);
    return true;
}

float AimingLookSensitivity(const engine::Settings& settings) {
    return settings.GetInt(keys::kAiming) == 1 ? 0.2f : 2.0f;
}

}  // namespace game
