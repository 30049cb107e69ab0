// The item class filter of the stock services: the `custom` header's comma-separated list of item
// class identifiers, each an integer or the word null in any letter case.
#pragma once

#include "database/query.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// One element of a class list: an item class identifier, or nothing for a null element, which
// matches no item.
using ClassListElement = std::optional<std::int32_t>;

// A decimal integer with an optional sign that fits 32 bits, or nothing.
std::optional<std::int32_t> ParseDecimalInt32(std::string_view text);

// Splits `custom` at commas and trims each element. Throws std::runtime_error
// "'<element>' is not a valid item class identifier" for an element that is neither an integer
// nor null (an empty element included).
std::vector<ClassListElement> ParseClassList(std::string_view custom);

// The condition " and <column> in (:CLASS0, :CLASS1, ...)", one parameter per element, to append
// to a where clause; the text depends only on the number of elements, so each count is prepared
// once per connection.
std::string ClassFilterCondition(std::string_view column, std::size_t count);

// Binds every element to its parameter of ClassFilterCondition; a null element binds null.
void BindClassList(db::Query& query, const std::vector<ClassListElement>& classes);

}  // namespace kivo
