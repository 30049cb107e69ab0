// Dates and times sent by clients, read under the host's regional conventions.
#pragma once

#include "common/date_time.h"
#include "request/settings.h"

#include <string_view>

namespace kivo {

// Reads a client's date and time text:
//   date   three numbers in the order that ShortDateFormat gives (the first d, m and y in it; a
//          format without all three means year, month, day), separated by DateSeparator; or two
//          numbers, month and day in that same order, of the year of `now`. A year of one or two
//          digits is the year ending in those digits that lies within 50 years of `now`
//          (from now.year - 50 to now.year + 49).
//   then   optionally, after any run of characters that are not digits, a time of day: hours, then
//          optionally minutes and seconds, each after TimeSeparator, then milliseconds after "."
//          (a count of milliseconds, 0 to 999: ".5" is 5 ms), then blanks and "AM" or "PM" in any
//          letter case. Nothing but blanks may follow the time.
// Month 1-12, a day of that month, year 1-9999, hour 0-23 (1-12 with AM or PM), minute and
// second 0-59. Blanks around the whole text are ignored.
// Throws std::runtime_error "'<text>' is not a valid date and time" with the text as given.
DateTime StrToDateTime(std::string_view text, const RegionalSettings& regional, const DateTime& now);

}  // namespace kivo
