/*
 * Produces a series by filling a fixed layout with freshly shuffled numbers. Construction seeds
 * the random stream, which first picks the starting layout and then feeds the shuffles in
 * Generate. Each call to Generate overwrites FGrid and sets FLayoutIndex, and the stream runs on,
 * so repeating an index does not repeat the shuffle draws.
 */
#include "Numshuf.h"

#include "Data.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr std::uint64_t kMultiplier = 6364136223846793005ull;

// These must match how often each column occurs in a layout: 90 in all, for 18 rows of five.
constexpr std::int32_t ColumnSizes[9] = {9, 10, 10, 10, 10, 10, 10, 10, 11};

// Only the first ColumnSizes[c] digits of a column count; the zeros after them are padding. The
// first column starts at 1 because 0 marks an empty cell, and the last runs to 10 to reach 90.
constexpr std::int32_t ColumnDigits[9][12] = {
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0},  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0},  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0},  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0},  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0},
};

// Code address B: a small routine of this unit that forwards to the string-to-integer
// conversion. Only its address is used, as seed material.
[[gnu::noinline]] int ForwardStrToInt(const char* text) { return std::atoi(text); }

// A 32-bit value read as signed and widened to 64 bits.
std::uint64_t SignExtend(std::uint32_t value) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(value)));
}

std::uint32_t Low32(const void* address) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

std::uint32_t TickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Cut to 32 bits, the milliseconds wrap after about 49.7 days.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                      static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

} // namespace

TNumShuffler::TNumShuffler() {
    FValid = false;
    const std::uint32_t tick = TickCount();
    const auto secs = static_cast<std::uint32_t>(std::time(nullptr));
    const std::uint32_t addressA = Low32(reinterpret_cast<const void*>(&std::printf));
    const std::uint32_t addressB = Low32(reinterpret_cast<const void*>(&ForwardStrToInt));
    const std::uint32_t sequenceSeed = Low32(this) ^ (addressA << (tick & 7u));
    const std::uint32_t stateSeed = secs ^ (addressB << (tick % 12u));
    Seed(SignExtend(stateSeed), SignExtend(sequenceSeed));
}

TNumShuffler::TNumShuffler(std::uint64_t stateSeed, std::uint64_t sequenceSeed) {
    FValid = false;
    Seed(stateSeed, sequenceSeed);
}

void TNumShuffler::Seed(std::uint64_t stateSeed, std::uint64_t sequenceSeed) {
    // The increment must be odd for the generator to reach its full period.
    FRng.inc = (sequenceSeed << 1u) | 1u;
    FRng.state = 0;
    NextRandom();
    FRng.state += stateSeed;
    NextRandom();
    FLayoutIndex = static_cast<std::int32_t>(RandomBelow(SeriesLayoutCount));
}

std::uint32_t TNumShuffler::NextRandom() {
    const std::uint64_t old = FRng.state;
    FRng.state = old * kMultiplier + FRng.inc;
    const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rot = static_cast<std::uint32_t>(old >> 59u);
    // The mask keeps the left shift below 32 when rot is 0; a shift by 32 would be undefined.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

std::uint32_t TNumShuffler::RandomBelow(std::uint32_t bound) {
    // This is 2^32 modulo bound, which must not be 0. For a bound of 10 it is 6: draws of 0 to 5
    // are repeated, and the rest spread evenly over the ten remainders.
    const std::uint32_t threshold = (0u - bound) % bound;
    for (;;) {
        const std::uint32_t r = NextRandom();
        if (r >= threshold)
            return r % bound;
    }
}

void TNumShuffler::Generate(std::int32_t index) {
    std::int32_t working[9][12];
    std::int32_t counters[9] = {};
    for (int c = 0; c < 9; ++c)
        for (int k = 0; k < 12; ++k)
            working[c][k] = ColumnDigits[c][k];

    // After the last layout, 49999, the next index is 50000, which the modulo below brings back to
    // 0.
    if (index == -1)
        index = FLayoutIndex + 1;
    // Indexes below -1 are not part of the contract; reduce them like any other.
    index %= SeriesLayoutCount;
    if (index < 0)
        index += SeriesLayoutCount;
    FLayoutIndex = index;

    for (auto& column : FGrid)
        for (auto& cell : column)
            cell = 0;

    for (int c = 0; c < 9; ++c) {
        // Fisher-Yates shuffle: a digit drawn from the first i moves to the end of that part,
        // which then shrinks by one.
        for (std::int32_t i = ColumnSizes[c]; i >= 2; --i) {
            const auto j = static_cast<std::int32_t>(RandomBelow(static_cast<std::uint32_t>(i)));
            const std::int32_t swap = working[c][j];
            working[c][j] = working[c][i - 1];
            working[c][i - 1] = swap;
        }
    }

    const auto& entry = SeriesLayouts[index];
    for (int r = 0; r < 18; ++r) {
        for (int k = 0; k < 5; ++k) {
            const int c = entry[r][k];
            // Digits are used up in shuffled order from the top row down: if column 3 starts with
            // digit 7, its first filled row gets 37.
            FGrid[c][r] = 10 * c + working[c][counters[c]];
            ++counters[c];
        }
    }
    FValid = true;
}
