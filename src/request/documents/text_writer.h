// The two text forms of documents. Both escape every character above code 126, so their text is
// pure 7-bit ASCII, and both write date kinds in their fixed forms, as held, without a zone.
#pragma once

#include <string>
#include <string_view>

namespace kivo::json {

class Object;
class Array;

// Appends the compact form: no blank, tab or line break anywhere.
void WriteCompact(std::string& out, const Object& object);
void WriteCompact(std::string& out, const Array& array);

// Appends the indented form: lines end with CR LF; each opening bracket ends its line; each member
// and element starts a line, two spaces deeper per level; a nested object or array starts on the
// line below its member's name; a closing bracket stands alone at its opening line's indentation.
// Nothing follows the last bracket.
void WriteIndented(std::string& out, const Object& object);
void WriteIndented(std::string& out, const Array& array);

// Appends `text` (UTF-8; invalid sequences count as U+FFFD) quoted and escaped on its UTF-16 code
// units: \b \t \n \f \r for those controls, \" and \\, the characters 32 to 126 as they are (also
// "/"), and every other code unit, NUL included, as \u with four lower-case hex digits. A character
// beyond U+FFFF is written as its two surrogates, each escaped.
void AppendQuoted(std::string& out, std::string_view text);

}  // namespace kivo::json
