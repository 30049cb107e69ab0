// The class list of the custom header and the integer reading the stock services share.
#include "services/class_list.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kivo {
namespace {

// Only an optional sign followed by decimal digits is accepted, and leading zeros are allowed. A
// space, decimal point, exponent or "$" prefix makes the text fail. The bounds are exact: one past
// either end of the 32-bit range gives nullopt.
TEST(ParseDecimalInt32, AcceptsSignedDecimalsThatFit32Bits) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> value;
  };
  // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit an int,
  // so negating it would not give an int32 constant.
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"$1F", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDecimalInt32(c.text), c.value);
  }
}

// Spaces and tabs around each element are trimmed. "null" in any letter case becomes nullopt, and
// negative identifiers are kept.
TEST(ParseClassList, SplitsAtCommasAndTrimsEachElement) {
  using List = std::vector<ClassListElement>;
  struct Case {
    std::string custom;
    List classes;
  };
  const Case cases[] = {
      {"5", {5}},
      {"1,2", {1, 2}},
      {" 1 ,\t2 ", {1, 2}},
      {"null", {std::nullopt}},
      {"NULL,Null,nUlL", {std::nullopt, std::nullopt, std::nullopt}},
      {"null, 3", {std::nullopt, 3}},
      {"-4", {-4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.custom);
    EXPECT_EQ(ParseClassList(c.custom), c.classes);
  }
}

// The message quotes the first failing element as trimmed. Empty elements from doubled or trailing
// commas, inner blanks, text that only resembles null, and SQL text are all reported whole.
TEST(ParseClassList, NamesTheFirstMalformedElement) {
  struct Case {
    std::string custom;
    std::string message;
  };
  const Case cases[] = {
      {"1,x,y", "'x' is not a valid item class identifier"},
      {"1,,2", "'' is not a valid item class identifier"},
      {"1,", "'' is not a valid item class identifier"},
      {"1 2", "'1 2' is not a valid item class identifier"},
      {"nul", "'nul' is not a valid item class identifier"},
      {"1); drop table ITEM; --", "'1); drop table ITEM; --' is not a valid item class identifier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.custom);
    try {
      ParseClassList(c.custom);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// Placeholders are numbered from zero, one per element. The text starts with " and " so it can
// follow an existing condition.
TEST(ClassFilterCondition, HasOneParameterPerElement) {
  EXPECT_EQ(ClassFilterCondition("I.ITEMCLASS", 1), " and I.ITEMCLASS in (:CLASS0)");
  EXPECT_EQ(ClassFilterCondition("I.ITEMCLASS", 3), " and I.ITEMCLASS in (:CLASS0, :CLASS1, :CLASS2)");
}

}  // namespace
}  // namespace kivo
