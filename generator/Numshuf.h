#pragma once
// Unit Numshuf: builds series of six cards, one at a time, from the layout
// table and a PCG32 random stream seeded once at construction.

#include <cstdint>

class TNumShuffler {
public:
    // Seeds from the clock, the tick count and a few addresses.
    TNumShuffler();
    // Seeds from the given state and sequence seeds by the same procedure (for tests).
    TNumShuffler(std::uint64_t stateSeed, std::uint64_t sequenceSeed);

    // Builds the series of the given layout: -1 is the layout after the current one,
    // any other index (0 or more) is taken modulo the table size.
    void Generate(std::int32_t index);
    // The number in a cell (1-90), 0 for an empty cell, -1 before the first
    // Generate or outside the grid.
    std::int32_t GetNumber(std::int32_t row, std::int32_t column) const {
        if (!FValid || row < 0 || row > 17 || column < 0 || column > 8)
            return -1;
        return FGrid[column][row];
    }

    struct TPcg32 {
        std::uint64_t state;
        std::uint64_t inc;
    };

private:
    void Seed(std::uint64_t stateSeed, std::uint64_t sequenceSeed);
    std::uint32_t NextRandom();
    std::uint32_t RandomBelow(std::uint32_t bound);

    std::int32_t FGrid[9][18];

public:
    // The layout of the current series; the owner reads it to number the series.
    std::int32_t FLayoutIndex;

private:
    bool FValid;
    TPcg32 FRng;
};
