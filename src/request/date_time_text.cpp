/*
 * Turns a client's date-and-time text into a DateTime. Read trims blanks, takes two or three
 * numbers joined by the date separator, and uses DateOrder on the short date format to decide
 * which number is the year, the month and the day. An optional time of day with AM or PM may
 * follow. `now` supplies the year when only two numbers are given and anchors the window for short
 * years. StrToDateTime turns a failed read into an exception that carries the text.
 */
#include "request/date_time_text.h"

#include "common/text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>

namespace kivo {

namespace {

enum class Field { kYear, kMonth, kDay };

// The order of the date's fields, from the first letters y, m and d of the short date format.
std::array<Field, 3> DateOrder(std::string_view format) {
  // Lowering first lets upper-case letters such as "YYYY" or "MM" count too.
  const std::string lower = ToLowerAscii(format);
  std::array<std::pair<std::size_t, Field>, 3> positions{{
      {lower.find('y'), Field::kYear},
      {lower.find('m'), Field::kMonth},
      {lower.find('d'), Field::kDay},
  }};
  for (const auto& [position, field] : positions) {
    if (position == std::string::npos) return {Field::kYear, Field::kMonth, Field::kDay};
  }
  // Sorting the pairs orders the fields by where each letter first appears; for "dd/MM/yyyy" the
  // positions are d 0, m 3, y 6, giving day, month, year.
  std::sort(positions.begin(), positions.end());
  return {positions[0].second, positions[1].second, positions[2].second};
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  bool AtDigit() const { return !AtEnd() && IsDigit(text_[pos_]); }

  // A run of digits. Values too large for any field are held as an out-of-range value.
  std::optional<int> Number(int* digitCount = nullptr) {
    if (!AtDigit()) return std::nullopt;
    int value = 0;
    int count = 0;
    // Clamping at 1000000 keeps a long digit run from overflowing int; such a value then fails
    // every later range check.
    for (; AtDigit(); ++pos_, ++count) value = std::min(value * 10 + (text_[pos_] - '0'), 1000000);
    if (digitCount != nullptr) *digitCount = count;
    return value;
  }

  // Takes `literal` when the text continues with it and then with a digit.
  bool SeparatorBeforeDigit(std::string_view literal) {
    if (literal.empty() || !text_.substr(pos_).starts_with(literal)) return false;
    const std::size_t after = pos_ + literal.size();
    // Requiring a digit after the separator leaves a trailing separator such as the last "/" of
    // "4/25/" in the text, where it is later skipped as a non-digit.
    if (after >= text_.size() || !IsDigit(text_[after])) return false;
    pos_ = after;
    return true;
  }

  bool WordIgnoringCase(std::string_view word) {
    if (!StartsWithIgnoreAsciiCase(text_.substr(pos_), word)) return false;
    pos_ += word.size();
    return true;
  }

  void SkipBlanks() {
    while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
  }
  void SkipNonDigits() {
    while (!AtEnd() && !IsDigit(text_[pos_])) ++pos_;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

int WithinFiftyYears(int twoDigitYear, int currentYear) {
  const int windowStart = currentYear - 50;
  // With currentYear 2024 the window starts at 1974: 30 gives 1930, which is below 1974 and so
  // becomes 2030; 80 gives 1980, which stays.
  int year = windowStart / 100 * 100 + twoDigitYear;
  if (year < windowStart) year += 100;
  return year;
}

std::optional<DateTime> Read(std::string_view text, const RegionalSettings& regional, const DateTime& now) {
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  std::size_t last = text.size();
  while (last > first && IsBlank(text[last - 1])) --last;
  Scanner scan(text.substr(first, last - first));

  std::array<int, 3> numbers{};
  std::array<int, 3> digitCounts{};
  int count = 0;
  for (;;) {
    // The loop stops once count reaches 3, so this index is never past the end of digitCounts.
    const std::optional<int> number = scan.Number(&digitCounts[count]);
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (count == 3 || !scan.SeparatorBeforeDigit(regional.dateSeparator)) break;
  }
  // A single number is not taken as a date.
  if (count < 2) return std::nullopt;

  DateTime result{now.year, 1, 1, 0, 0, 0, 0};
  int next = 0;
  for (const Field field : DateOrder(regional.shortDateFormat)) {
    // Without a year the two numbers fill month and day in the format's order, and result keeps
    // now.year.
    if (field == Field::kYear && count == 2) continue;
    const int value = numbers[next];
    const int digits = digitCounts[next++];
    switch (field) {
      case Field::kYear:
        // Only the digit count matters: "0024" is the year 24, while "24" goes through the
        // fifty-year window.
        result.year = digits <= 2 ? WithinFiftyYears(value, now.year) : value;
        break;
      case Field::kMonth:
        result.month = value;
        break;
      case Field::kDay:
        result.day = value;
        break;
    }
  }
  if (!IsValidDate(result.year, result.month, result.day)) return std::nullopt;

  // Any non-digit run, such as a blank or "T", may sit between date and time; a text that ends
  // after the date gives midnight.
  scan.SkipNonDigits();
  if (scan.AtEnd()) return result;

  // SkipNonDigits stopped before the end, so a digit is next and Number yields a value; the same
  // holds after each successful SeparatorBeforeDigit below.
  result.hour = *scan.Number();
  if (scan.SeparatorBeforeDigit(regional.timeSeparator)) {
    result.minute = *scan.Number();
    if (scan.SeparatorBeforeDigit(regional.timeSeparator)) {
      result.second = *scan.Number();
      if (scan.SeparatorBeforeDigit(".")) result.millisecond = *scan.Number();
    }
  }
  scan.SkipBlanks();
  const bool am = scan.WordIgnoringCase("AM");
  const bool pm = !am && scan.WordIgnoringCase("PM");
  scan.SkipBlanks();
  if (!scan.AtEnd()) return std::nullopt;
  if (am || pm) {
    if (result.hour < 1 || result.hour > 12) return std::nullopt;
    // The % 12 maps 12 AM to 0 and 12 PM to 12, while 3 PM becomes 15.
    result.hour = result.hour % 12 + (pm ? 12 : 0);
  }
  // Without AM or PM the hour is checked only here, so an hour of 24 fails.
  if (!IsValidTime(result.hour, result.minute, result.second, result.millisecond)) return std::nullopt;
  return result;
}

}  // namespace

DateTime StrToDateTime(std::string_view text, const RegionalSettings& regional, const DateTime& now) {
  if (std::optional<DateTime> value = Read(text, regional, now)) return *value;
  throw std::runtime_error("'" + std::string(text) + "' is not a valid date and time");
}

}  // namespace kivo
