#include "request/documents/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kivo::json {

namespace {

constexpr int kSignificantDigits = 15;

// Splits the scientific form "d[.ddd]e(+|-)xx" that std::to_chars writes into its digits (without
// the point) and its decimal exponent.
int SplitScientific(const char* begin, const char* end, char* digits, int& exponent) {
  int count = 0;
  const char* p = begin;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[count++] = *p;
  ++p;  // 'e'
  const bool negative = *p == '-';
  ++p;
  int e = 0;
  for (; p < end; ++p) e = e * 10 + (*p - '0');
  exponent = negative ? -e : e;
  return count;
}

}  // namespace

std::size_t FormatFloat(double value, char* buffer) {
  if (!std::isfinite(value)) {
    std::memcpy(buffer, "null", 4);
    return 4;
  }
  if (value == 0) {
    buffer[0] = '0';
    return 1;
  }
  char* out = buffer;
  if (value < 0) {
    *out++ = '-';
    value = -value;
  }

  // The shortest text that reads back as the value is, when it has at most 15 significant digits,
  // also the value rounded to 15 digits: doubles lie closer together than 15-digit decimals, so no
  // other 15-digit decimal can be nearer. Only longer texts need rounding, which costs more.
  char text[40];
  char digits[24];
  int exponent = 0;
  auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  int count = SplitScientific(text, r.ptr, digits, exponent);
  if (count > kSignificantDigits) {
    r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, kSignificantDigits - 1);
    count = SplitScientific(text, r.ptr, digits, exponent);
  }
  while (count > 1 && digits[count - 1] == '0') --count;

  if (exponent >= kSignificantDigits || exponent < -4) {
    *out++ = digits[0];
    if (count > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, count - 1);
      out += count - 1;
    }
    *out++ = 'E';
    out = std::to_chars(out, out + 8, exponent).ptr;
  } else if (exponent >= 0) {
    const int whole = exponent + 1;
    for (int i = 0; i < whole; ++i) *out++ = i < count ? digits[i] : '0';
    if (count > whole) {
      *out++ = '.';
      std::memcpy(out, digits + whole, count - whole);
      out += count - whole;
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    for (int i = -1; i > exponent; --i) *out++ = '0';
    std::memcpy(out, digits, count);
    out += count;
  }
  return static_cast<std::size_t>(out - buffer);
}

std::string FloatText(double value) {
  char buffer[kMaxNumberTextLength];
  return std::string(buffer, FormatFloat(value, buffer));
}

std::size_t FormatInteger(std::int64_t value, char* buffer) {
  return static_cast<std::size_t>(std::to_chars(buffer, buffer + kMaxNumberTextLength, value).ptr - buffer);
}

}  // namespace kivo::json
