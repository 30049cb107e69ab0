// The forgiving reader of request documents. Besides standard JSON it accepts strings in single
// quotes, member names without quotes, the literals in any letter case, the escapes \v and \' and a
// backslash before any other character; a repeated member name keeps the last value, placed last.
// Only the first value of the text is read. Strings that hold a date, time or date-time become
// values of those kinds (see RecognizeDate). Syntax errors fail with
//   "Unexpected token ILLEGAL", "Expected :" or "Unexpected end of input"
// followed by ". (Line: L Col: C)", counted from 1, C in characters.
#pragma once

#include <string_view>

#include "request/documents/value.h"

namespace kivo::json {

// An empty text reads as {}; a first value that is not an object fails with "JSON object expected".
ObjectPtr ReadObject(std::string_view text);
// An empty text reads as []; a first value that is not an array fails with "JSON array expected".
ArrayPtr ReadArray(std::string_view text);

}  // namespace kivo::json
