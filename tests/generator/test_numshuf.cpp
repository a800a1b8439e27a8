/*
 * Checks that the shuffler deals the numbers 1 to 90 into the cells of a table layout, and that
 * its layout index advances and wraps as expected. Seeded generators make the results repeatable,
 * one of them against a written-out grid, and a shared helper validates a dealt series cell by
 * cell. The global allocation operators are replaced for the whole process, so a counter can be
 * compared before and after a long run of deals.
 */
#include "Data.h"
#include "Numshuf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

// Counts every allocation of the process, so that a test can prove Generate makes none.
namespace {
std::atomic<long> allocations{0};
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// The standard array and nothrow forms forward to this one by default, so they are counted too.
void* operator new(std::size_t size) {
    ++allocations;
    // malloc(0) may return null without being out of memory, so a zero size asks for one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// The grid must hold a complete series dealt into exactly the cells of its layout.
void ExpectValidSeries(const TNumShuffler& s) {
    // The assertions here leave this helper but not the calling test, so a caller that loops has
    // to look at HasFatalFailure itself.
    const int index = s.FLayoutIndex;
    ASSERT_GE(index, 0);
    ASSERT_LT(index, SeriesLayoutCount);
    std::vector<int> seen(91, 0);
    for (int r = 0; r < 18; ++r) {
        unsigned filled = 0;
        for (int k = 0; k < 5; ++k)
            filled |= 1u << SeriesLayouts[index][r][k];
        for (int c = 0; c < 9; ++c) {
            const int n = s.GetNumber(r, c);
            if (!((filled >> c) & 1u)) {
                ASSERT_EQ(n, 0) << "row " << r << " col " << c;
                continue;
            }
            // Column 0 holds 1 to 9, column 4 holds 40 to 49, and column 8 takes 80 to 90 because
            // 90 has no column of its own.
            const int low = c == 0 ? 1 : 10 * c;
            const int high = c == 8 ? 90 : 10 * c + 9;
            ASSERT_GE(n, low);
            ASSERT_LE(n, high);
            ++seen[n];
        }
    }
    for (int n = 1; n <= 90; ++n)
        ASSERT_EQ(seen[n], 1) << "number " << n;
}

TEST(NumShuffler, WorkedExampleFromSeeds42And54) {
    TNumShuffler s(42, 54);
    EXPECT_EQ(s.FLayoutIndex, 11783);
    // With -1 the index moves on before the deal, so the first series uses layout 11784, not the
    // 11783 set by the constructor.
    s.Generate(-1);
    EXPECT_EQ(s.FLayoutIndex, 11784);
    const std::vector<std::vector<int>> expected = {
        {9, 3, 7, 5, 6, 2, 8, 1, 4},
        {12, 15, 18, 19, 13, 17, 10, 11, 16, 14},
        {28, 27, 25, 24, 23, 21, 22, 29, 26, 20},
        {36, 38, 39, 37, 32, 31, 34, 35, 33, 30},
        {43, 42, 44, 48, 45, 41, 47, 49, 40, 46},
        {51, 52, 54, 50, 58, 59, 56, 53, 57, 55},
        {64, 67, 65, 62, 61, 68, 69, 66, 60, 63},
        {76, 70, 71, 73, 75, 79, 74, 72, 77, 78},
        {88, 81, 90, 84, 87, 82, 85, 83, 89, 80, 86},
    };
    // Blanks are 0 and skipped, so each expected list is the column read from top to bottom: 9
    // numbers, then seven times 10, then 11, together 90.
    for (int c = 0; c < 9; ++c) {
        std::vector<int> column;
        for (int r = 0; r < 18; ++r)
            if (int n = s.GetNumber(r, c); n != 0)
                column.push_back(n);
        EXPECT_EQ(column, expected[c]) << "column " << c;
    }
    ExpectValidSeries(s);
}

TEST(NumShuffler, AnswersMinusOneBeforeFirstSeriesAndOutsideTheGrid) {
    TNumShuffler s(1, 2);
    for (int r = 0; r < 18; ++r)
        for (int c = 0; c < 9; ++c)
            ASSERT_EQ(s.GetNumber(r, c), -1);
    s.Generate(-1);
    // A series exists by now, so -1 here can come from the coordinates alone. Row 18 and column 9
    // are the first values past the grid.
    for (auto [r, c] : {std::pair{18, 0}, {0, 9}, {-1, 0}, {0, -1}, {100, 100}})
        EXPECT_EQ(s.GetNumber(r, c), -1) << r << "," << c;
}

TEST(NumShuffler, EveryLayoutDealsAValidSeries) {
    TNumShuffler s(7, 11);
    s.Generate(0);
    for (int e = 0; e < SeriesLayoutCount; ++e) {
        ASSERT_EQ(s.FLayoutIndex, e);
        ExpectValidSeries(s);
        if (HasFatalFailure())
            return;
        // Steps to the layout the next pass expects. After the pass for 49,999 this call wraps,
        // which the check below the loop relies on.
        s.Generate(-1);
    }
    EXPECT_EQ(s.FLayoutIndex, 0) << "the layout after 49,999 is 0";
}

TEST(NumShuffler, IndexesAreTakenModuloTheTableAndMinusOneContinues) {
    TNumShuffler s(3, 4);
    const int start = s.FLayoutIndex;
    s.Generate(-1);
    EXPECT_EQ(s.FLayoutIndex, (start + 1) % SeriesLayoutCount);
    // 123456 less two full tables of 50000 is 23456. The follow-up with -1 shows that an explicit
    // index also becomes the place from which counting continues.
    for (auto [given, used] : {std::pair{50000, 0}, {123456, 23456}, {7, 7}, {49999, 49999}}) {
        s.Generate(given);
        EXPECT_EQ(s.FLayoutIndex, used);
        s.Generate(-1);
        EXPECT_EQ(s.FLayoutIndex, (used + 1) % SeriesLayoutCount);
    }
}

TEST(NumShuffler, SameStateAndIndexGiveTheSameGrid) {
    TNumShuffler a(99, 5), b(99, 5);
    a.Generate(1234);
    b.Generate(1234);
    TNumShuffler c(99, 5);
    c.Generate(1234);
    c.Generate(1234); // the stream has moved on: same blanks, other numbers
    bool differs = false;
    for (int r = 0; r < 18; ++r)
        for (int col = 0; col < 9; ++col) {
            ASSERT_EQ(a.GetNumber(r, col), b.GetNumber(r, col));
            ASSERT_EQ(a.GetNumber(r, col) == 0, c.GetNumber(r, col) == 0);
            differs |= a.GetNumber(r, col) != c.GetNumber(r, col);
        }
    EXPECT_TRUE(differs);
}

TEST(NumShuffler, ClockSeededGeneratorsStartInRange) {
    TNumShuffler s;
    EXPECT_GE(s.FLayoutIndex, 0);
    EXPECT_LT(s.FLayoutIndex, SeriesLayoutCount);
    EXPECT_EQ(s.GetNumber(0, 0), -1);
    s.Generate(-1);
    ExpectValidSeries(s);
}

TEST(NumShuffler, GenerateAllocatesNothing) {
    TNumShuffler s(5, 6);
    // Read after the constructor, so the measured span covers the first deal and the 999 that
    // follow it but not the set-up.
    const long before = allocations.load();
    for (int i = 0; i < 1000; ++i)
        s.Generate(-1);
    EXPECT_EQ(allocations.load(), before);
}

} // namespace
