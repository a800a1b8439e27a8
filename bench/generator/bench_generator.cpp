// Series per second: the generator against the bare work it has to do.

#include "Numshuf.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// One shuffler serves all iterations, so its construction stays out of the timing. Summing the 162
// cells forces each one to be read.
void BM_GenerateAndRead(benchmark::State& state) {
    TNumShuffler s(42, 54);
    for (auto _ : state) {
        s.Generate(-1);
        std::int32_t sum = 0;
        for (int r = 0; r < 18; ++r)
            for (int c = 0; c < 9; ++c)
                sum += s.GetNumber(r, c);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GenerateAndRead);

// Baseline: 81 bounded PCG32 draws and 90 writes into a fixed layout, nothing else.
void BM_BareWork(benchmark::State& state) {
    std::uint64_t st = 0x853c49e6748fea9bull, inc = 0xda3e39cb94b95bdbull;
    auto next = [&] {
        std::uint64_t old = st;
        st = old * 6364136223846793005ull + inc;
        // The output comes from the old state: xorshifted, then rotated right by its top five
        // bits. The mask in the return keeps the left shift below 32 when the rotation is 0.
        auto x = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        auto rot = static_cast<std::uint32_t>(old >> 59u);
        return (x >> rot) | (x << ((32u - rot) & 31u));
    };
    std::int32_t grid[9][18] = {};
    std::uint8_t fixedLayout[18][5];
    // Each row gets five different columns, and over 18 rows each column is used ten times, so the
    // counters below stop at 10.
    for (int r = 0; r < 18; ++r)
        for (int k = 0; k < 5; ++k)
            fixedLayout[r][k] = static_cast<std::uint8_t>((r + 2 * k) % 9);
    // A column of n entries needs n - 1 draws, hence 8 + 7 * 9 + 10 = 81.
    static constexpr int sizes[9] = {9, 10, 10, 10, 10, 10, 10, 10, 11};
    for (auto _ : state) {
        std::int32_t work[9][12];
        for (int c = 0; c < 9; ++c) {
            for (int k = 0; k < 12; ++k)
                work[c][k] = k;
            for (std::uint32_t i = sizes[c]; i >= 2; --i) {
                // The threshold is 2^32 modulo i. For i = 10 it is 6, so draws 0 to 5 are repeated
                // and the remaining range divides evenly by 10.
                std::uint32_t threshold = (0u - i) % i, r;
                do
                    r = next();
                while (r < threshold);
                std::uint32_t j = r % i;
                std::int32_t t = work[c][j];
                work[c][j] = work[c][i - 1];
                work[c][i - 1] = t;
            }
        }
        int counters[9] = {};
        for (int r = 0; r < 18; ++r)
            for (int k = 0; k < 5; ++k) {
                int c = fixedLayout[r][k];
                grid[c][r] = 10 * c + work[c][counters[c]++ % 12];
            }
        // Without these two barriers the compiler could drop the grid writes.
        benchmark::DoNotOptimize(grid);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareWork);

} // namespace
