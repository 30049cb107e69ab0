// A value passed to or read from the database, with the reading rules the services rely on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "common/date_time.h"

namespace kivo::db {

// Null, an integer, a float, UTF-8 text, a date-time or a Boolean.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, kivo::DateTime, bool>;

inline bool IsNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

// Conversions used by the field readers. A null reads as "", 0, 0.0 and DateTime{}.
// `field` names the value in error messages, such as "'abc' is not a valid integer value" or
// "Cannot access field 'X' as type Integer".
//
// As text: integers in decimal, floats with up to 15 significant digits, date-times as
// "yyyy/mm/dd hh:nn:ss" (".zzz" added when there are milliseconds), Booleans as "True"/"False".
std::string ValueAsString(const Value& value);
// Floats round to the nearest integer (halves to even); text must hold a decimal integer.
std::int64_t ValueAsInteger(const Value& value, std::string_view field);
// Date-times as days since 1899-12-30 with the time of day as the fraction.
double ValueAsFloat(const Value& value, std::string_view field);
// Text as "yyyy-mm-dd" or "yyyy/mm/dd", optionally followed by " hh:nn[:ss[.zzz]]"; floats as
// days since 1899-12-30.
kivo::DateTime ValueAsDateTime(const Value& value, std::string_view field);

// Days since 1899-12-30, the time of day as the fraction, and back.
double DateTimeToDays(const kivo::DateTime& value);
kivo::DateTime DaysToDateTime(double days);

}  // namespace kivo::db
