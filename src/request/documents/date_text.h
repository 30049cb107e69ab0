// The text forms of the date kinds and the recognition of date texts in request documents.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "request/documents/value.h"

namespace kivo::json {

inline constexpr std::size_t kMaxDateTextLength = 23;

// Writes the fixed text form of a date kind into `buffer` (at least kMaxDateTextLength bytes) and
// returns its length: 2023-04-25T14:05:09.000 for DateTime, 2023-04-25 for Date, 14:05:09.000 for
// Time. The separators never follow regional settings.
std::size_t FormatDateText(const kivo::DateTime& value, Kind kind, char* buffer);
std::string DateText(const kivo::DateTime& value, Kind kind);

// Recognises a string value of 5 to 25 characters that is, once the characters of code 32 and below
// around it are removed, in whole one date, time or date-time:
//   yyyy-mm-dd[Thh:mm:ss[Z][.f[f[f]][Z]][(+|-)hh:mm]]   or   hh:mm:ss[Z][.f[f[f]][Z]][(+|-)hh:mm]
// naming a valid calendar date and time of day. A "Z" or an offset makes the moment universal time,
// which is converted to the machine's local time; without either the moment is local already.
// Returns false, leaving the outputs alone, when the text stays a string.
bool RecognizeDate(std::string_view text, kivo::DateTime& value, Kind& kind);

}  // namespace kivo::json
