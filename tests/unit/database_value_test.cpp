/*
 * Checks how a database Value reads as text, integer, float and date-time, and the exact messages
 * raised when a conversion fails.
 */
#include <gtest/gtest.h>

#include "database/error.h"
#include "database/value.h"

namespace kivo::db {
namespace {

TEST(DatabaseValueTest, ReadsAsText) {
  // The cases show how values print. 0.1 + 0.2 reads as 0.3, large floats switch to exponent form,
  // and null reads as empty text. Milliseconds appear only when non-zero, and booleans are
  // capitalised.
  const std::pair<Value, const char*> cases[] = {
      {Value{}, ""},
      {std::int64_t{-42}, "-42"},
      {2.5, "2.5"},
      {0.1 + 0.2, "0.3"},
      {1e20, "1e+20"},
      {std::string("Сайн"), "Сайн"},
      {DateTime{2024, 3, 5, 7, 8, 9, 0}, "2024/03/05 07:08:09"},
      {DateTime{2024, 3, 5, 7, 8, 9, 45}, "2024/03/05 07:08:09.045"},
      {true, "True"},
      {false, "False"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(ValueAsString(value), text);
}

TEST(DatabaseValueTest, ReadsAsNumbers) {
  EXPECT_EQ(ValueAsInteger(Value{}, "F"), 0);
  // Halves round to even, so 2.5 gives 2 and 3.5 gives 4. Other fractions round to nearest, so
  // -2.7 gives -3.
  EXPECT_EQ(ValueAsInteger(2.5, "F"), 2);
  EXPECT_EQ(ValueAsInteger(3.5, "F"), 4);
  EXPECT_EQ(ValueAsInteger(-2.7, "F"), -3);
  // Blanks around numeric text are trimmed before parsing.
  EXPECT_EQ(ValueAsInteger(std::string(" 17 "), "F"), 17);
  EXPECT_EQ(ValueAsInteger(true, "F"), 1);
  EXPECT_EQ(ValueAsFloat(std::string("2.25"), "F"), 2.25);
  // A date-time reads as days since 1899-12-30 plus the time as a fraction. 1900-01-01 is 2 days
  // later, and noon adds 0.5.
  EXPECT_EQ(ValueAsFloat(DateTime{1900, 1, 1, 12, 0, 0, 0}, "F"), 2.5);

  struct Failure {
    Value value;
    bool integer;
    const char* message;
  };
  const Failure failures[] = {
      {std::string("12a"), true, "'12a' is not a valid integer value"},
      {std::string(""), true, "'' is not a valid integer value"},
      {DateTime{}, true, "Cannot access field 'F' as type Integer"},
      {std::string("x"), false, "'x' is not a valid floating point value"},
  };
  for (const Failure& f : failures) {
    try {
      // Only the throw matters; the converted value is discarded.
      f.integer ? ValueAsInteger(f.value, "F") : ValueAsFloat(f.value, "F");
      ADD_FAILURE() << f.message;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), f.message);
    }
  }
}

TEST(DatabaseValueTest, ReadsAsDateTime) {
  EXPECT_EQ(ValueAsDateTime(Value{}, "F"), DateTime{});
  EXPECT_EQ(ValueAsDateTime(std::string("2024-02-29 23:59:58.5"), "F"),
            (DateTime{2024, 2, 29, 23, 59, 58, 500}));
  EXPECT_EQ(ValueAsDateTime(std::string("2024/1/2"), "F"), (DateTime{2024, 1, 2, 0, 0, 0, 0}));
  // A negative fraction is plain arithmetic: -0.25 is six hours before 1899-12-30, giving
  // 1899-12-29 18:00. Likewise 45000 days reach 2023-03-15, and .75 adds 18 hours.
  EXPECT_EQ(ValueAsDateTime(-0.25, "F"), (DateTime{1899, 12, 29, 18, 0, 0, 0}));
  EXPECT_EQ(ValueAsDateTime(45000.75, "F"), (DateTime{2023, 3, 15, 18, 0, 0, 0}));
  // These texts fail: 29 February in a non-leap year, hour 24, a word, and trailing characters
  // after a valid date.
  for (const char* text : {"2023-02-29", "2024-01-02 24:00", "yesterday", "2024-01-02x"}) {
    try {
      ValueAsDateTime(std::string(text), "F");
      ADD_FAILURE() << text;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid date and time");
    }
  }
}

}  // namespace
}  // namespace kivo::db
