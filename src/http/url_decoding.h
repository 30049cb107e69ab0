// Decoding of the request target: the path and the query fields.
//
// The request line is read as ASCII: a byte above 127 received as such reads as U+FFFD. What percent
// escapes (%XX) yield are bytes, and the decoded text is read as UTF-8 (invalid sequences as U+FFFD).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kivo::http {

// The path with its %XX escapes decoded. A "%" not followed by two hexadecimal digits stays as it
// is, and "+" stays "+": the path has no error of its own to report.
std::string DecodePath(std::string_view rawPath);

// One query entry: "+" becomes a blank and %XX the byte XX. Throws std::runtime_error with
//   "Invalid URL encoded character (%s) at position %d" when a "%" is followed by two characters
//     that are not both hexadecimal digits, and
//   "Error decoding URL style (%XX) encoded string at position %d" when the entry ends less than
//     two characters after a "%".
// %s is the "%" with the two characters after it, as received; %d is the position of that "%"
// within the entry, counted from 1 (equally: the offset of the first character after it from 0).
std::string DecodeQueryEntry(std::string_view rawEntry);

// The raw query text cut at each "&"; a stretch between double quotes is not cut (an unclosed
// quote runs to the end). The quotes stay in the entries.
std::vector<std::string_view> SplitQuery(std::string_view rawQuery);

// The value of the first entry of the form name=value whose name equals `name` without regard to
// ASCII letter case; empty text when there is none. Each entry is decoded whole before it is cut at
// its first "=", and every entry is decoded, so a faulty escape anywhere in the query throws
// DecodeQueryEntry's error whichever name is asked for.
std::string FindQueryField(std::string_view rawQuery, std::string_view name);

}  // namespace kivo::http
