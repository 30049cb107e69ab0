/*
 * Converts database Values between their variant alternatives and parses the text forms the
 * readers accept. Each ValueAs function checks for null first and then each alternative in turn.
 * It throws Error for text that does not parse, or for an alternative it does not handle.
 * Date-times map to a day count from 1899-12-30, with the time of day as the fraction.
 * DateTimeToDays and DaysToDateTime do that mapping, and ValueAsFloat and ValueAsDateTime use it.
 */
#include "database/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/text.h"
#include "database/error.h"

namespace kivo::db {
namespace {

// 24 × 60 × 60 × 1000 milliseconds.
constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

// Days from 1970-01-01 to 1899-12-30, the zero of the day count.
std::int64_t DayZero() { return DaysFromCivil(1899, 12, 30); }

[[noreturn]] void AccessError(std::string_view field, const char* type) {
  throw Error("Cannot access field '" + std::string(field) + "' as type " + type);
}

bool ParseInteger(std::string_view text, std::int64_t& out) {
  // from_chars rejects a leading plus, so one plus is removed first. A lone + leaves empty text,
  // which fails.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole text must be consumed: "12abc" fails, and so do empty text and out-of-range numbers.
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseFloat(std::string_view text, double& out) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Reads `count` digits at `pos` (count 0: one or more), moving `pos` past them.
bool ReadNumber(std::string_view text, std::size_t& pos, int& out, std::size_t minDigits,
                std::size_t maxDigits) {
  std::size_t start = pos;
  out = 0;
  // Reading stops at a non-digit or after maxDigits digits. With a maximum of 2, "123" reads 12
  // and leaves the 3.
  while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
    out = out * 10 + (text[pos] - '0');
    ++pos;
  }
  // Example: a year field with minimum and maximum 4 reads "2024", but fails on "24" because only
  // two digits are found.
  return pos - start >= minDigits;
}

bool ParseDateTime(std::string_view text, DateTime& out) {
  DateTime value{};
  std::size_t pos = 0;
  // The year needs exactly four digits. Both date separators are required even though the time
  // part is optional.
  if (!ReadNumber(text, pos, value.year, 4, 4) || pos >= text.size()) return false;
  char separator = text[pos];
  // The first separator sets the kind, and the second must be the same, so "2024-01/05" fails.
  if (separator != '-' && separator != '/') return false;
  ++pos;
  if (!ReadNumber(text, pos, value.month, 1, 2) || pos >= text.size() || text[pos] != separator)
    return false;
  ++pos;
  if (!ReadNumber(text, pos, value.day, 1, 2)) return false;
  value.hour = value.minute = value.second = value.millisecond = 0;
  if (pos < text.size()) {
    if (text[pos] != ' ' && text[pos] != 'T') return false;
    ++pos;
    if (!ReadNumber(text, pos, value.hour, 1, 2) || pos >= text.size() || text[pos] != ':')
      return false;
    ++pos;
    if (!ReadNumber(text, pos, value.minute, 1, 2)) return false;
    if (pos < text.size() && text[pos] == ':') {
      ++pos;
      if (!ReadNumber(text, pos, value.second, 1, 2)) return false;
      if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t start = pos;
        int fraction = 0;
        if (!ReadNumber(text, pos, fraction, 1, 3)) return false;
        // Example: ".5" reads 5 and scales to 500 ms, ".05" becomes 50 ms, and ".123" stays 123
        // ms.
        for (std::size_t digits = pos - start; digits < 3; ++digits) fraction *= 10;
        value.millisecond = fraction;
      }
    }
  }
  // Anything left over fails the parse, such as a fourth fraction digit or a trailing zone.
  if (pos != text.size()) return false;
  if (!IsValidDate(value.year, value.month, value.day) ||
      !IsValidTime(value.hour, value.minute, value.second, value.millisecond))
    return false;
  out = value;
  return true;
}

}  // namespace

double DateTimeToDays(const DateTime& value) {
  std::int64_t days = DaysFromCivil(value.year, value.month, value.day) - DayZero();
  std::int64_t milliseconds =
      ((value.hour * 60 + value.minute) * 60 + value.second) * 1000 + value.millisecond;
  return static_cast<double>(days) + static_cast<double>(milliseconds) / kMillisecondsPerDay;
}

DateTime DaysToDateTime(double days) {
  // The value is rounded to whole milliseconds first, so 0.99999999999 days becomes the next
  // midnight rather than 23:59:59.999.
  std::int64_t total = std::llround(days * kMillisecondsPerDay);
  std::int64_t dayNumber = total / kMillisecondsPerDay;
  std::int64_t milliseconds = total % kMillisecondsPerDay;
  // Division truncates toward zero, so a negative total needs this step. For example, -0.25 days
  // is -21 600 000 ms, which becomes day -1 at 18:00, that is 1899-12-29 18:00.
  if (milliseconds < 0) {
    milliseconds += kMillisecondsPerDay;
    --dayNumber;
  }
  DateTime value;
  CivilFromDays(dayNumber + DayZero(), value.year, value.month, value.day);
  value.millisecond = static_cast<int>(milliseconds % 1000);
  value.second = static_cast<int>(milliseconds / 1000 % 60);
  value.minute = static_cast<int>(milliseconds / 60'000 % 60);
  value.hour = static_cast<int>(milliseconds / 3'600'000);
  return value;
}

std::string ValueAsString(const Value& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const {
      char buffer[32];
      // %.15g keeps up to 15 significant digits and drops trailing zeros, so 2.0 prints as "2".
      std::snprintf(buffer, sizeof buffer, "%.15g", v);
      return buffer;
    }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(const DateTime& v) const {
      char buffer[40];
      int length = std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d", v.year,
                                 v.month, v.day, v.hour, v.minute, v.second);
      // The second snprintf starts at the first one's terminating null, which appends ".zzz".
      if (v.millisecond != 0)
        std::snprintf(buffer + length, sizeof buffer - length, ".%03d", v.millisecond);
      return buffer;
    }
    std::string operator()(bool v) const { return v ? "True" : "False"; }
  };
  return std::visit(Visitor{}, value);
}

std::int64_t ValueAsInteger(const Value& value, std::string_view field) {
  if (IsNull(value)) return 0;
  if (auto* v = std::get_if<std::int64_t>(&value)) return *v;
  if (auto* v = std::get_if<bool>(&value)) return *v ? 1 : 0;
  if (auto* v = std::get_if<double>(&value)) {
    // nearbyint follows the current rounding mode, which by default rounds halves to even: 2.5
    // gives 2 and 3.5 gives 4.
    double rounded = std::nearbyint(*v);
    // The bounds lie inside the int64 range, so the cast cannot overflow. The negated test also
    // rejects NaN, whose comparisons are all false.
    if (!(rounded >= -9.2e18 && rounded <= 9.2e18))
      throw Error("'" + ValueAsString(value) + "' is not a valid integer value");
    return static_cast<std::int64_t>(rounded);
  }
  if (auto* v = std::get_if<std::string>(&value)) {
    std::int64_t result = 0;
    // The whole text must be a decimal integer, so "42.0" fails.
    if (!ParseInteger(TrimControl(*v), result))
      throw Error("'" + *v + "' is not a valid integer value");
    return result;
  }
  // Only a DateTime reaches this point, and it is refused with the field's name in the message.
  AccessError(field, "Integer");
}

double ValueAsFloat(const Value& value, std::string_view field) {
  if (IsNull(value)) return 0.0;
  if (auto* v = std::get_if<double>(&value)) return *v;
  if (auto* v = std::get_if<std::int64_t>(&value)) return static_cast<double>(*v);
  if (auto* v = std::get_if<bool>(&value)) return *v ? 1.0 : 0.0;
  if (auto* v = std::get_if<DateTime>(&value)) return DateTimeToDays(*v);
  // Every other alternative was handled above, so only text reaches this point.
  const std::string& text = std::get<std::string>(value);
  double result = 0;
  if (!ParseFloat(TrimControl(text), result))
    throw Error("'" + text + "' is not a valid floating point value");
  return result;
}

DateTime ValueAsDateTime(const Value& value, std::string_view field) {
  if (IsNull(value)) return DateTime{};
  if (auto* v = std::get_if<DateTime>(&value)) return *v;
  if (auto* v = std::get_if<double>(&value)) return DaysToDateTime(*v);
  if (auto* v = std::get_if<std::string>(&value)) {
    DateTime result;
    if (!ParseDateTime(TrimControl(*v), result))
      throw Error("'" + *v + "' is not a valid date and time");
    return result;
  }
  // An integer or a Boolean is refused here; only floats count as day numbers.
  AccessError(field, "DateTime");
}

}  // namespace kivo::db
