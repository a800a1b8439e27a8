// Checks the layout table as it is built into the program.

#include "Data.h"
#include "LayoutRules.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The checker functions take plain bytes, so this flattens the nested table. A row is 5 bytes and
// an entry 18 rows, so entry e starts at byte 90 * e.
const std::uint8_t* Table() { return &SeriesLayouts[0][0][0]; }

TEST(SeriesLayouts, HasFiftyThousandEntriesOfNinetyBytes) {
    EXPECT_EQ(sizeof(SeriesLayouts), 4500000u);
    EXPECT_EQ(SeriesLayoutCount, 50000);
}

TEST(SeriesLayouts, EveryEntryObeysAllSevenRules) {
    EXPECT_EQ(layout::CheckTable(Table(), SeriesLayoutCount), "");
}

TEST(SeriesLayouts, RowPatternsAreExactlyTheHundredAndOneAllowed) {
    std::set<unsigned> seen;
    for (int e = 0; e < SeriesLayoutCount; ++e)
        for (int r = 0; r < 18; ++r)
            seen.insert(layout::RowMask(SeriesLayouts[e][r]));
    // Nine columns give 126 ways to choose five. Of these, 25 contain a run of four or more
    // adjacent columns, which leaves 101.
    std::set<unsigned> allowed, runOfFour;
    for (unsigned m = 0; m < 512; ++m) {
        if (layout::PopCount(m) != 5)
            continue;
        (layout::LongestRun(m) >= 4 ? runOfFour : allowed).insert(m);
    }
    ASSERT_EQ(allowed.size(), 101u);
    ASSERT_EQ(runOfFour.size(), 25u);
    // Comparing whole sets tests both directions: no row uses a pattern outside the 101, and none
    // of the 101 is missing from the table.
    EXPECT_EQ(seen, allowed);
}

// The checker itself must catch each kind of fault, or the table tests prove nothing.
TEST(LayoutRules, CheckerRejectsBrokenEntries) {
    std::uint8_t entry[90];
    std::copy(Table(), Table() + 90, entry);
    // The untouched entry must pass first, otherwise a rejection below could come from something
    // other than the deliberate damage.
    ASSERT_EQ(layout::CheckEntry(entry), "");

    struct Case {
        const char* what;
        void (*breakIt)(std::uint8_t*);
    };
    const Case cases[] = {
        {"descending row", [](std::uint8_t* e) { std::swap(e[0], e[1]); }},
        {"column out of range", [](std::uint8_t* e) { e[4] = 9; }},
        {"card equal to another", [](std::uint8_t* e) { std::copy(e, e + 15, e + 15); }},
    };
    for (const auto& c : cases) {
        std::uint8_t broken[90];
        std::copy(entry, entry + 90, broken);
        c.breakIt(broken);
        EXPECT_NE(layout::CheckEntry(broken), "") << c.what;
    }

    // rule 6: the same rows in another card order
    std::uint8_t two[180];
    // A card is 15 bytes. The second entry takes cards 2 to 6 of the first (bytes 15 to 89) and
    // then card 1 at offset 165.
    std::copy(entry, entry + 90, two);
    std::copy(entry + 15, entry + 90, two + 90);
    std::copy(entry, entry + 15, two + 165);
    EXPECT_NE(layout::CheckTable(two, 2), "");
}

TEST(LayoutRules, RunRulesMatchTheirDefinition) {
    EXPECT_FALSE(layout::IsAllowedRow(0b100001111)); // columns 0,1,2,3,8
    EXPECT_TRUE(layout::IsAllowedRow(0b110000111));  // columns 0,1,2,7,8
    EXPECT_EQ(layout::LongestRun(0b110000111), 3);
}

} // namespace
