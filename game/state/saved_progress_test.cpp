/*
 * Checks the on-screen text forms, the best-time rules and the aiming sensitivity against worked
 * values. The text functions need no runtime and are tested on their own, while the record and
 * aiming tests use the settings store of the fixture's runtime. Each record case starts from an
 * emptied store, calls KeepBestTime once and then compares both its result and what the store
 * holds.
 */
#include "game/state/saved_progress.h"

#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/storage/settings.h"
#include "engine/testing/runtime_fixture.h"

namespace game {
namespace {

TEST(SavedProgressText, WorkedValues) {
    struct Case {
        const char* what;
        std::string shown;
        const char* expected;
    };
    // The texts are computed while the table is built, so the loop only compares strings. 59.9996
    // s rounds to 60000 ms and shows "01:00"; 10000 s is 166 minutes 40 seconds, and dropping two
    // whole hours leaves "46:40".
    const Case cases[] = {
        {"time 0", TimeDisplay(0.0f), "00:00"},
        {"time 75.4", TimeDisplay(75.4f), "01:15"},
        {"time 59.9996 rounds up to a minute", TimeDisplay(59.9996f), "01:00"},
        {"time 10000", TimeDisplay(10000.0f), "46:40"},
        {"time 3725 drops the hour", TimeDisplay(3725.0f), "02:05"},
        {"time between -1 and 0", TimeDisplay(-0.4f), "00:00"},
        {"time below -1", TimeDisplay(-75.0f), "00:00"},
        {"time not a number", TimeDisplay(std::numeric_limits<float>::quiet_NaN()), "00:00"},
        {"best 9998", BestTimeText(9998.0f), "46:38"},
        {"best 9999", BestTimeText(9999.0f), "--:--"},
        {"best 10000 (no record)", BestTimeText(kNoRecordTime), "--:--"},
        {"best 0 (mission 2 at its start)", BestTimeText(0.0f), "00:00"},
        {"money 100", MoneyDisplay(100), "100"},
        {"money 0", MoneyDisplay(0), "0"},
        {"money negative", MoneyDisplay(-250), "-250"},
        {"money largest", MoneyDisplay(std::numeric_limits<int32_t>::max()), "2147483647"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown, c.expected) << c.what;
}

class BestTimeTest : public engine::testing::RuntimeFixture {
protected:
    // The runtime belongs to the base fixture and is constructed before this member, so it can be
    // used in the initialiser.
    engine::Settings& settings = runtime.Get<engine::Settings>();
};

TEST_F(BestTimeTest, OnlyAStrictlyBetterTimeReplacesTheRecord) {
    struct Case {
        std::string_view key;
        std::optional<float> stored;  // none: the key is absent
        float time;
        bool replaced;
    };
    // Equal times must fail in both orders. An absent race record is compared as 10000, so 90
    // beats it; an absent mission 2 record is compared as 0, so 10 beats it.
    const Case cases[] = {
        {keys::kRace1Best, kNoRecordTime, 80.0f, true},
        {keys::kRace1Best, 80.0f, 79.5f, true},
        {keys::kRace1Best, 80.0f, 80.0f, false},
        {keys::kRace1Best, 80.0f, 81.0f, false},
        {keys::kRace2Best, 3000.0f, 2999.0f, true},
        {keys::kRace3Best, std::nullopt, 90.0f, true},  // an absent record has no time yet
        {keys::kMission1Best, 120.0f, 120.0f, false},
        {keys::kMission2Best, 0.0f, 45.0f, true},
        {keys::kMission2Best, 45.0f, 45.0f, false},
        {keys::kMission2Best, 45.0f, 44.0f, false},
        {keys::kMission2Best, std::nullopt, 10.0f, true},
    };
    for (const Case& c : cases) {
        // The -1 only marks an absent key in the failure message; it is never stored.
        SCOPED_TRACE(::testing::Message() << c.key << " stored " << (c.stored ? *c.stored : -1.0f)
                                          << " time " << c.time);
        // Without this, a record kept by an earlier case under the same key would stand in for the
        // absent one.
        settings.DeleteAll();
        if (c.stored) settings.SetFloat(c.key, *c.stored);
        EXPECT_EQ(KeepBestTime(settings, c.key, c.time), c.replaced);
        EXPECT_EQ(settings.GetFloat(c.key), c.replaced ? c.time : c.stored.value_or(0.0f));
        EXPECT_EQ(settings.HasKey(c.key), c.replaced || c.stored.has_value());
    }
}

TEST_F(BestTimeTest, AimingKeySetsTheLookSensitivity) {
    EXPECT_EQ(AimingLookSensitivity(settings), 2.0f);  // nothing writes the key
    settings.SetInt(keys::kAiming, 1);
    EXPECT_EQ(AimingLookSensitivity(settings), 0.2f);
    // A second non-zero value shows that only exactly 1 selects the low sensitivity.
    settings.SetInt(keys::kAiming, 2);
    EXPECT_EQ(AimingLookSensitivity(settings), 2.0f);
}

}  // namespace
}  // namespace game
