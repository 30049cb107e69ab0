/*
 * Converts calendar dates to and from day and millisecond counts since 1970 in the proleptic
 * Gregorian calendar, checks field ranges, shifts by days, and reads the machine's local time
 * zone. DaysFromCivil and CivilFromDays do the day arithmetic, and the epoch-millisecond, AddDays
 * and local-time functions build on them.
 */
#include "common/date_time.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace kivo {

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return (m == 2 && IsLeapYear(y)) ? 29 : kDays[m - 1];
}

bool IsValidDate(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m); }

bool IsValidTime(int h, int mi, int s, int ms) {
  return h >= 0 && h < 24 && mi >= 0 && mi < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000;
}

// Howard Hinnant's days_from_civil / civil_from_days.
std::int64_t DaysFromCivil(int y, int m, int d) {
  // Counts years from March, so January and February belong to the previous year and the leap day
  // ends the year. For example, 2024-02-10 is computed as year 2023.
  y -= m <= 2;
  // Rounds the era toward negative infinity, so year -1 falls in era -1, not era 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Gives the day of a year that starts on March 1. March 1 gives (153*0+2)/5+0 = 0.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  // Shifts the count so that day 0 is 0000-03-01, the start of an era.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Adds back the year taken away for January and February.
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

std::int64_t ToEpochMilliseconds(const DateTime& v) {
  const std::int64_t days = DaysFromCivil(v.year, v.month, v.day);
  // No fields are checked. 1970-01-02 00:00:00.005 gives 86400005.
  return ((days * 24 + v.hour) * 60 + v.minute) * 60000 + v.second * 1000 + v.millisecond;
}

DateTime FromEpochMilliseconds(std::int64_t ms) {
  std::int64_t days = ms / 86400000;
  std::int64_t rest = ms % 86400000;
  // Division truncates toward zero, so ms = -1 gives days 0 and rest -1. The fix-up makes that day
  // -1 at 86399999 ms, which is 1969-12-31 23:59:59.999.
  if (rest < 0) {
    rest += 86400000;
    --days;
  }
  DateTime v;
  CivilFromDays(days, v.year, v.month, v.day);
  v.hour = static_cast<int>(rest / 3600000);
  v.minute = static_cast<int>(rest / 60000 % 60);
  v.second = static_cast<int>(rest / 1000 % 60);
  v.millisecond = static_cast<int>(rest % 1000);
  return v;
}

DateTime AddDays(const DateTime& v, int days) {
  DateTime r = v;
  CivilFromDays(DaysFromCivil(v.year, v.month, v.day) + days, r.year, r.month, r.day);
  return r;
}

DateTime StartOfDay(const DateTime& v) { return DateTime{v.year, v.month, v.day, 0, 0, 0, 0}; }

DateTime TruncateToSeconds(const DateTime& v) {
  DateTime r = v;
  r.millisecond = 0;
  return r;
}

namespace {

DateTime FromTm(const std::tm& t, int millisecond) {
  // Clamps a leap second of 60 to 59, so the result passes IsValidTime.
  return DateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, std::min(t.tm_sec, 59), millisecond};
}

std::tm LocalTm(std::time_t seconds) {
  std::tm t{};
#ifdef _WIN32
  localtime_s(&t, &seconds);
#else
  localtime_r(&seconds, &t);
#endif
  return t;
}

}  // namespace

DateTime LocalNow() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return FromTm(LocalTm(static_cast<std::time_t>(ms / 1000)), static_cast<int>(ms % 1000));
}

DateTime UniversalToLocal(const DateTime& universal) {
  const std::int64_t ms = ToEpochMilliseconds(universal);
  std::int64_t seconds = ms / 1000;
  int millisecond = static_cast<int>(ms % 1000);
  // Makes the same floor adjustment as FromEpochMilliseconds for times before 1970.
  if (millisecond < 0) {
    millisecond += 1000;
    --seconds;
  }
  return FromTm(LocalTm(static_cast<std::time_t>(seconds)), millisecond);
}

}  // namespace kivo
