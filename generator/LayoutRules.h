#pragma once
// The rules every series layout obeys, shared by the tool that draws the table
// and by the tests that check the table built into the program.

#include <array>
#include <cstdint>
#include <string>

namespace layout {

inline constexpr int kEntries = 50000;
inline constexpr int kRows = 18;
inline constexpr int kPerRow = 5;
inline constexpr int kColumns = 9;
inline constexpr int kEntryBytes = kRows * kPerRow;
inline constexpr std::array<int, kColumns> kColumnSizes{9, 10, 10, 10, 10, 10, 10, 10, 11};
inline constexpr int kMaxRowsWithRunOfThree = 2;

// Longest run of adjacent filled columns in a row given as a 9-bit mask.
constexpr int LongestRun(unsigned mask) {
    int best = 0, run = 0;
    for (int c = 0; c < kColumns; ++c) {
        run = (mask >> c) & 1u ? run + 1 : 0;
        best = run > best ? run : best;
    }
    return best;
}

constexpr int PopCount(unsigned mask) {
    int n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

// A row pattern that may occur: five columns, no run of four or more.
constexpr bool IsAllowedRow(unsigned mask) {
    return mask < (1u << kColumns) && PopCount(mask) == kPerRow && LongestRun(mask) < 4;
}

// Checks one 90-byte entry against rules 1 to 5 and 7 (rule 6 spans entries).
// Answers an empty text when the entry is sound, else what is wrong.
std::string CheckEntry(const std::uint8_t* entry);

// The row of an entry as a column mask; assumes rule 1 holds for it.
unsigned RowMask(const std::uint8_t* row);

// Checks all entries, rule 6 included. Answers an empty text or the first fault found.
std::string CheckTable(const std::uint8_t* table, int entries);

} // namespace layout
