// Draws the 50,000 series layouts that the program carries as constant data.
// Deterministic: the same seed always gives the same table. Every entry is
// verified against all seven rules before anything is written; any fault
// stops the build.

#include "LayoutRules.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

using namespace layout;

namespace {

class Rng { // PCG32, own copy so the table never depends on a library's distributions
public:
    explicit Rng(std::uint64_t seed) : state_(seed * 6364136223846793005ull + 1442695040888963407ull) {}
    std::uint32_t Next() {
        std::uint64_t old = state_;
        state_ = old * 6364136223846793005ull + 1442695040888963407ull;
        auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        auto rot = static_cast<std::uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }
    std::uint32_t Below(std::uint32_t bound) {
        std::uint32_t threshold = (0u - bound) % bound;
        for (;;)
            if (std::uint32_t r = Next(); r >= threshold)
                return r % bound;
    }

private:
    std::uint64_t state_;
};

struct Patterns {
    std::vector<unsigned> plain;      // longest run at most two
    std::vector<unsigned> runOfThree; // exactly one run of three
    Patterns() {
        for (unsigned m = 0; m < (1u << kColumns); ++m)
            if (IsAllowedRow(m))
                (LongestRun(m) == 3 ? runOfThree : plain).push_back(m);
    }
};

constexpr unsigned kAllColumns = (1u << kColumns) - 1;
// About one row in ten may carry a run of three while the series' budget lasts.
constexpr std::uint32_t kRunOfThreeChancePerMille = 110;

class EntryDrawer {
public:
    EntryDrawer(const Patterns& p, Rng& rng) : p_(p), rng_(rng) {}

    // Fills rows[18] with column masks, row by row, each row drawn among the
    // patterns that keep the rest of the series completable. Answers false
    // when the draw ran into a dead end anyway (rare): the caller draws again.
    bool Draw(std::array<unsigned, kRows>& rows) {
        std::array<int, kColumns> remaining{};
        for (int c = 0; c < kColumns; ++c)
            remaining[c] = kColumnSizes[c];
        int budget = kMaxRowsWithRunOfThree;
        for (int card = 0; card < 6; ++card) {
            unsigned covered = 0;
            for (int j = 0; j < 3; ++j) {
                unsigned row = 0;
                if (!DrawRow(card, j, covered, remaining, budget, row))
                    return false;
                rows[3 * card + j] = row;
                covered |= row;
                for (int c = 0; c < kColumns; ++c)
                    remaining[c] -= static_cast<int>((row >> c) & 1u);
            }
            if (SameAsEarlierCard(rows, card))
                return false;
        }
        return true;
    }

private:
    bool DrawRow(int card, int j, unsigned covered, const std::array<int, kColumns>& remaining, int& budget,
                 unsigned& row) {
        const int cardsAfter = 5 - card;
        const int rowsLeftInCard = 2 - j;
        unsigned forbidden = 0, required = 0;
        for (int c = 0; c < kColumns; ++c) {
            const unsigned bit = 1u << c;
            // taking the column must leave one for each later card
            if (remaining[c] - 1 < cardsAfter)
                forbidden |= bit;
            // leaving it must not strand more than later rows can take, nor leave this card without it
            const bool coveredHere = (covered & bit) != 0;
            if (remaining[c] > 3 * cardsAfter + rowsLeftInCard ||
                (!coveredHere && (rowsLeftInCard == 0 || remaining[c] < cardsAfter + 1)))
                required |= bit;
        }
        const bool wantRun = budget > 0 && rng_.Below(1000) < kRunOfThreeChancePerMille;
        for (int pass = 0; pass < 2; ++pass) {
            const bool run = pass == 0 ? wantRun : !wantRun;
            if (run && budget == 0)
                continue;
            candidates_.clear();
            for (unsigned m : run ? p_.runOfThree : p_.plain) {
                const unsigned stillUncovered = kAllColumns & ~(covered | m);
                if ((m & forbidden) == 0 && (m & required) == required &&
                    PopCount(stillUncovered) <= kPerRow * rowsLeftInCard)
                    candidates_.push_back(m);
            }
            if (candidates_.empty())
                continue;
            row = candidates_[rng_.Below(static_cast<std::uint32_t>(candidates_.size()))];
            budget -= run ? 1 : 0;
            return true;
        }
        return false;
    }

    static bool SameAsEarlierCard(const std::array<unsigned, kRows>& rows, int card) {
        for (int k = 0; k < card; ++k)
            if (std::equal(rows.begin() + 3 * k, rows.begin() + 3 * k + 3, rows.begin() + 3 * card))
                return true;
        return false;
    }

    const Patterns& p_;
    Rng& rng_;
    std::vector<unsigned> candidates_;
};

void WriteEntry(const std::array<unsigned, kRows>& rows, std::uint8_t* out) {
    for (int r = 0; r < kRows; ++r) {
        int k = 0;
        for (int c = 0; c < kColumns; ++c)
            if ((rows[r] >> c) & 1u)
                out[r * kPerRow + k++] = static_cast<std::uint8_t>(c);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const Patterns patterns;
    Rng rng(0x51A7E5EEDull);
    EntryDrawer drawer(patterns, rng);
    std::vector<std::uint8_t> table(static_cast<std::size_t>(kEntries) * kEntryBytes);
    std::unordered_set<std::string> seen;
    std::array<unsigned, kRows> rows{};
    for (int e = 0; e < kEntries;) {
        if (!drawer.Draw(rows))
            continue;
        std::array<unsigned, kRows> sorted = rows;
        std::sort(sorted.begin(), sorted.end());
        if (!seen.insert(std::string(reinterpret_cast<const char*>(sorted.data()), sizeof sorted)).second)
            continue; // rule 6: the same rows as an earlier entry
        WriteEntry(rows, table.data() + static_cast<std::size_t>(e) * kEntryBytes);
        ++e;
    }
    if (auto fault = CheckTable(table.data(), kEntries); !fault.empty()) {
        std::fprintf(stderr, "layoutgen: the drawn table breaks a rule: %s\n", fault.c_str());
        return 1;
    }
    std::string temp = std::string(argv[1]) + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f || std::fwrite(table.data(), 1, table.size(), f) != table.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "layoutgen: cannot write %s\n", temp.c_str());
        return 1;
    }
    if (std::rename(temp.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "layoutgen: cannot rename %s to %s\n", temp.c_str(), argv[1]);
        return 1;
    }
    return 0;
}
