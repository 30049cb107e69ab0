// The text forms of numbers in documents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kivo::json {

inline constexpr std::size_t kMaxNumberTextLength = 32;

// Writes `value` rounded to 15 significant digits into `buffer` (at least kMaxNumberTextLength bytes)
// and returns the length. Trailing zeros and a bare point are dropped, the separator is always ".",
// there is no digit grouping. Magnitudes from 0.0001 up to (not including) 1E15 are written plain
// (3.5, 0.0001, 999999999999999); others in exponent form (1E15, 1.5E-7, 5E-5). Negative zero is 0;
// a NaN or an infinity, which JSON cannot hold, is written null.
std::size_t FormatFloat(double value, char* buffer);
std::string FloatText(double value);

// Decimal digits with a leading "-" when negative.
std::size_t FormatInteger(std::int64_t value, char* buffer);

}  // namespace kivo::json
