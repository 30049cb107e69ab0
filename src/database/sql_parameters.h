// Named parameters in SQL text: ":name" becomes the engine's "?" placeholder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::db {

struct ParsedSql {
  // The text with every parameter replaced by "?".
  std::string text;
  // The distinct parameter names in order of first appearance, as written.
  std::vector<std::string> names;
  // For each "?" of `text` in order, the index of its name in `names`.
  std::vector<std::size_t> positions;
  // For each "?" of `text` in order, its offset in `text`.
  std::vector<std::size_t> offsets;

  // The index of `name` in `names` (letter case ignored), or names.size().
  std::size_t Find(std::string_view name) const;
};

// Finds the parameters of `sql`: a colon followed by a letter, digit, "_" or "$" starts a name
// made of those characters. Colons inside '...' and "..." literals and inside -- and /* */
// comments are left alone, as is a lone colon. A name may appear more than once. Throws Error for
// a "?" outside literals and comments, since positional parameters cannot be named.
ParsedSql ParseSqlParameters(std::string_view sql);

}  // namespace kivo::db
