// A calendar date and time of day as the system handles them: in local time, to the millisecond,
// with no zone attached. Database timestamps, JSON date kinds and client date texts all meet here.
#pragma once

#include <compare>
#include <cstdint>

namespace kivo {

struct DateTime {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  auto operator<=>(const DateTime&) const = default;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int millisecond);

// Days since 1970-01-01 of the proleptic Gregorian calendar, and back.
std::int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);

// Milliseconds since 1970-01-01 00:00 of the same calendar, reading the value as zone-free.
std::int64_t ToEpochMilliseconds(const DateTime& value);
DateTime FromEpochMilliseconds(std::int64_t milliseconds);

DateTime AddDays(const DateTime& value, int days);
DateTime StartOfDay(const DateTime& value);
DateTime TruncateToSeconds(const DateTime& value);

// The machine's local time zone (TZ on POSIX).
DateTime LocalNow();
DateTime UniversalToLocal(const DateTime& universal);

}  // namespace kivo
