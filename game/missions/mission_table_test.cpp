/*
 * Checks the mission table on its own, without a runtime: its rows against a hand-written list,
 * and its lookups against ids that nearly match.
 */
#include "game/missions/mission_table.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace game {
namespace {

// The game's six missions, in the catalogue's order, with the header each offers.
struct ExpectedMission {
    std::string_view id;
    std::string_view header;
};
constexpr std::array<ExpectedMission, 6> kGameMissions{{
    {"Race1", "Start Race?"},
    {"Race2", "Start Long Race?"},
    {"Race3", "Start Race?"},
    {"Race4", "Start Race?"},
    {"Mission1", "Start Mission?"},
    {"Mission2", "Start Mission?"},
}};

// The expected list repeats ids and headers by hand, so adding, dropping or reordering a row fails
// here until the list is changed too.
TEST(MissionTable, HoldsTheGamesSixMissionsInOrderEachStartable) {
    const auto table = MissionTable();
    // Has to be fatal: the loop indexes the table by the expected list's size and would read past
    // a shorter one.
    ASSERT_EQ(table.size(), kGameMissions.size());
    for (size_t i = 0; i < kGameMissions.size(); ++i) {
        SCOPED_TRACE(kGameMissions[i].id);
        EXPECT_EQ(table[i].id, kGameMissions[i].id);
        EXPECT_EQ(table[i].offer.header, kGameMissions[i].header);
        EXPECT_FALSE(table[i].offer.text.empty());
        EXPECT_NE(table[i].start, nullptr);
        EXPECT_EQ(FindMission(kGameMissions[i].id), &table[i]);
    }
}

TEST(MissionTable, LookupIsExactAndCaseSensitive) {
    for (std::string_view id : {"", "race1", "Race", "Race1 ", "Race5", "mission2", "Mission"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(FindMission(id), nullptr);
        // Filled with a marker text, so a failed lookup that wrote to its output would show.
        MissionOffer offer{"kept", "kept"};
        EXPECT_FALSE(FindMissionOffer(id, offer));
        EXPECT_EQ(offer.header, "kept");
        EXPECT_EQ(offer.text, "kept");
    }
}

}  // namespace
}  // namespace game
