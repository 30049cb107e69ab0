/*
 * Parses the `custom` header's class list and turns it into a filter: ParseClassList yields the
 * elements, ClassFilterCondition builds an IN clause with one placeholder per element, and
 * BindClassList fills those placeholders. The latter two share ClassParameterName, so the
 * condition text and the bindings must come from the same element count. The query must already
 * hold the condition text before BindClassList runs.
 */
#include "services/class_list.h"

#include "common/text.h"

#include <limits>
#include <stdexcept>

namespace kivo {

namespace {

std::string ClassParameterName(std::size_t index) { return "CLASS" + std::to_string(index); }

}  // namespace

// Digits accumulate in 64 bits and are checked after each one, so the value never overflows. The
// bound is max+1 so that "-2147483648" passes; the check after negation then rejects
// "+2147483648".
std::optional<std::int32_t> ParseDecimalInt32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A lone sign or an empty text gives nothing.
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::vector<ClassListElement> ParseClassList(std::string_view custom) {
  std::vector<ClassListElement> classes;
  for (;;) {
    const std::size_t comma = custom.find(',');
    // With no comma left, substr(0, npos) takes the whole rest. So an empty `custom`, or a
    // trailing comma, ends in an empty element, which throws below.
    const std::string_view element = TrimControl(custom.substr(0, comma));
    if (EqualsIgnoreAsciiCase(element, "null")) {
      classes.emplace_back();
    } else if (auto id = ParseDecimalInt32(element)) {
      classes.emplace_back(*id);
    } else {
      throw std::runtime_error("'" + std::string(element) + "' is not a valid item class identifier");
    }
    if (comma == std::string_view::npos) break;
    custom.remove_prefix(comma + 1);
  }
  return classes;
}

// Example: count 2 gives " and <column> in (:CLASS0, :CLASS1)".
std::string ClassFilterCondition(std::string_view column, std::size_t count) {
  std::string condition = " and ";
  condition += column;
  condition += " in (";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) condition += ", ";
    condition += ':';
    condition += ClassParameterName(i);
  }
  condition += ')';
  return condition;
}

void BindClassList(db::Query& query, const std::vector<ClassListElement>& classes) {
  for (std::size_t i = 0; i < classes.size(); ++i) {
    if (classes[i]) {
      // Index i must be the element's position in the list, matching the placeholder
      // ClassFilterCondition wrote for it.
      query.SetInteger(ClassParameterName(i), *classes[i]);
    } else {
      query.SetNull(ClassParameterName(i));
    }
  }
}

}  // namespace kivo
