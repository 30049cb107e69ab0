/*
 * Rewrites SQL with :name parameters into text with one ? per parameter, and records which name
 * each placeholder stands for and where it sits. ParseSqlParameters walks the text once.
 * SkipLiteralOrComment copies literals and comments through unchanged, and a colon followed by a
 * name character starts a parameter. Find merges repeated names regardless of letter case, so each
 * distinct name gets one index.
 */
#include "database/sql_parameters.h"

#include "common/text.h"
#include "database/error.h"

namespace kivo::db {
namespace {

// Only ASCII letters, digits, _ and $ count. A colon followed by anything else, such as a space or
// a second colon, stays as text.
bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

// The offset just past the literal or comment that starts at `pos`, or `pos` when none starts there.
std::size_t SkipLiteralOrComment(std::string_view sql, std::size_t pos) {
  char c = sql[pos];
  if (c == '\'' || c == '"') {
    // A doubled quote inside stands for one and does not end the literal.
    std::size_t end = pos + 1;
    while (end < sql.size()) {
      if (sql[end] == c) {
        // Example: in 'it''s' the quote after t is followed by another quote, so both are skipped,
        // and the literal ends at the final quote.
        if (end + 1 < sql.size() && sql[end + 1] == c) {
          end += 2;
          continue;
        }
        return end + 1;
      }
      ++end;
    }
    // An unclosed literal takes the rest of the text, so no parameter after it is found.
    return sql.size();
  }
  if (c == '-' && pos + 1 < sql.size() && sql[pos + 1] == '-') {
    std::size_t end = sql.find('\n', pos);
    return end == std::string_view::npos ? sql.size() : end + 1;
  }
  if (c == '/' && pos + 1 < sql.size() && sql[pos + 1] == '*') {
    std::size_t end = sql.find("*/", pos + 2);
    return end == std::string_view::npos ? sql.size() : end + 2;
  }
  return pos;
}

}  // namespace

std::size_t ParsedSql::Find(std::string_view name) const {
  for (std::size_t i = 0; i < names.size(); ++i) {
    // This is a linear search and ignores letter case, so :Id and :ID share one index. The
    // spelling kept is the first one seen.
    if (EqualsIgnoreAsciiCase(names[i], name)) return i;
  }
  return names.size();
}

ParsedSql ParseSqlParameters(std::string_view sql) {
  ParsedSql parsed;
  parsed.text.reserve(sql.size());
  std::size_t pos = 0;
  while (pos < sql.size()) {
    std::size_t skipped = SkipLiteralOrComment(sql, pos);
    if (skipped != pos) {
      parsed.text.append(sql.substr(pos, skipped - pos));
      pos = skipped;
      continue;
    }
    char c = sql[pos];
    if (c == '?') throw Error("Unnamed parameters are not supported: use :name");
    if (c == ':' && pos + 1 < sql.size() && IsNameCharacter(sql[pos + 1])) {
      std::size_t end = pos + 1;
      while (end < sql.size() && IsNameCharacter(sql[end])) ++end;
      std::string_view name = sql.substr(pos + 1, end - pos - 1);
      std::size_t index = parsed.Find(name);
      // Example: for "a = :x or b = :y or c = :X", names holds x and y, and positions holds 0, 1,
      // 0.
      if (index == parsed.names.size()) parsed.names.emplace_back(name);
      parsed.positions.push_back(index);
      // The offset is taken before the ? is appended, so it points at the ? itself.
      parsed.offsets.push_back(parsed.text.size());
      parsed.text.push_back('?');
      pos = end;
      continue;
    }
    parsed.text.push_back(c);
    ++pos;
  }
  return parsed;
}

}  // namespace kivo::db
