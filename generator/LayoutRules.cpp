/*
 * Validates layouts stored as column indexes by turning each row into a bit mask and testing the
 * masks. CheckEntry judges one entry alone, and CheckTable runs it on an entry before comparing
 * that entry with the earlier ones. Both stop at the first fault and answer its text, counting
 * rows, columns, cards and entries from 0.
 */
#include "LayoutRules.h"

#include <algorithm>
#include <unordered_set>

namespace layout {

// Columns 0, 2, 4, 6 and 8 give 1 + 4 + 16 + 64 + 256 = 341.
unsigned RowMask(const std::uint8_t* row) {
    unsigned mask = 0;
    for (int k = 0; k < kPerRow; ++k)
        mask |= 1u << row[k];
    return mask;
}

std::string CheckEntry(const std::uint8_t* entry) {
    std::array<int, kColumns> perColumn{};
    int rowsWithRunOfThree = 0;
    std::array<unsigned, kRows> masks{};
    for (int r = 0; r < kRows; ++r) {
        const std::uint8_t* row = entry + r * kPerRow;
        for (int k = 0; k < kPerRow; ++k) {
            // The range test comes first because the index is then used to address perColumn and
            // as a shift count.
            if (row[k] >= kColumns)
                return "row " + std::to_string(r) + ": column index out of range";
            // Strict ascent also rules out duplicates, so the mask has exactly five bits set.
            if (k > 0 && row[k] <= row[k - 1])
                return "row " + std::to_string(r) + ": columns not strictly ascending";
            ++perColumn[row[k]];
        }
        masks[r] = RowMask(row);
        if (LongestRun(masks[r]) >= 4)
            return "row " + std::to_string(r) + ": run of four adjacent columns";
        if (LongestRun(masks[r]) == 3)
            ++rowsWithRunOfThree;
    }
    for (int c = 0; c < kColumns; ++c)
        if (perColumn[c] != kColumnSizes[c])
            return "column " + std::to_string(c) + " occurs " + std::to_string(perColumn[c]) + " times";
    for (int card = 0; card < 6; ++card) {
        // The three rows of a card together must fill all nine columns, a mask of 511.
        unsigned cover = masks[3 * card] | masks[3 * card + 1] | masks[3 * card + 2];
        if (cover != (1u << kColumns) - 1)
            return "card " + std::to_string(card) + " misses a column";
    }
    if (rowsWithRunOfThree > kMaxRowsWithRunOfThree)
        return std::to_string(rowsWithRunOfThree) + " rows with a run of three";
    // Rows are compared position by position, so two cards with the same rows in another order
    // pass.
    for (int a = 0; a < 6; ++a)
        for (int b = a + 1; b < 6; ++b)
            if (std::equal(masks.begin() + 3 * a, masks.begin() + 3 * a + 3, masks.begin() + 3 * b))
                return "cards " + std::to_string(a) + " and " + std::to_string(b) + " are equal";
    return {};
}

namespace {
// Rows in any order: the sorted row masks identify an entry for rule 6.
struct EntryKey {
    std::array<std::uint16_t, kRows> rows;
    bool operator==(const EntryKey&) const = default;
};
struct EntryKeyHash {
    std::size_t operator()(const EntryKey& k) const {
        std::uint64_t h = 1469598103934665603ull;
        for (auto r : k.rows)
            h = (h ^ r) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};
} // namespace

std::string CheckTable(const std::uint8_t* table, int entries) {
    std::unordered_set<EntryKey, EntryKeyHash> seen;
    seen.reserve(static_cast<std::size_t>(entries) * 2);
    for (int e = 0; e < entries; ++e) {
        const std::uint8_t* entry = table + static_cast<std::size_t>(e) * kEntryBytes;
        if (auto fault = CheckEntry(entry); !fault.empty())
            return "entry " + std::to_string(e) + ": " + fault;
        EntryKey key{};
        for (int r = 0; r < kRows; ++r)
            key.rows[r] = static_cast<std::uint16_t>(RowMask(entry + r * kPerRow));
        // Sorting gives entries that differ only in row order the same key; the hash and the
        // comparison both depend on the order.
        std::sort(key.rows.begin(), key.rows.end());
        if (!seen.insert(key).second)
            return "entry " + std::to_string(e) + ": same rows as an earlier entry";
    }
    return {};
}

} // namespace layout
