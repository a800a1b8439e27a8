#pragma once
// Unit Data: the constant table of 50,000 series layouts.
// Row r of entry e lists, in ascending order, the five columns that hold a number.

#include <cstdint>

inline constexpr int SeriesLayoutCount = 50000;

extern "C" const std::uint8_t SeriesLayouts[SeriesLayoutCount][18][5];
