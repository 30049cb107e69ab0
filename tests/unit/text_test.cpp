/*
 * Checks the text helpers: UTF-8 repair, UTF-16 and Latin-1 conversion, trimming and ASCII-only
 * case folding. It also checks the civil-date arithmetic and the epoch-millisecond round trip.
 */
#include "common/date_time.h"
#include "common/text.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xD0\x9E\xD1\x80", "\xD0\x9E\xD1\x80"},       // valid Cyrillic stays
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},              // stray byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},        // overlong form, two bytes rejected one by one
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // encoded surrogate
      {"\xE2\x82", "\xEF\xBF\xBD"},                    // cut short at the end
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},        // outside the BMP
  };
  for (const Case& c : cases) EXPECT_EQ(ToValidUtf8(c.input), c.expected) << c.input;
}

TEST(Utf8, Utf16RoundTripKeepsSurrogatePairs) {
  const std::string text = "\xD0\x9E\xF0\x9F\x98\x80x";
  const std::u16string units = Utf8ToUtf16(text);
  // One unit for the two-byte letter, a surrogate pair for the four-byte character, and one for
  // "x" gives four units.
  ASSERT_EQ(units.size(), 4u);
  EXPECT_EQ(units[1], 0xD83D);
  EXPECT_EQ(units[2], 0xDE00);
  EXPECT_EQ(Utf16ToUtf8(units), text);
  // A lone high surrogate becomes the replacement character instead of being dropped.
  EXPECT_EQ(Utf16ToUtf8(u"\xD800z"), "\xEF\xBF\xBDz");
}

TEST(Text, Latin1AndAsciiConversions) {
  // A character that fits Latin-1 becomes its single byte, while one outside it becomes "?".
  EXPECT_EQ(Utf8ToLatin1("a\xC3\xA9\xD0\x9E"), "a\xE9?");
  EXPECT_EQ(AsciiToUtf8("a\xE9"), "a\xEF\xBF\xBD");
}

TEST(Text, TrimAndCase) {
  EXPECT_EQ(TrimControl("\t \x01 ab c \r\n"), "ab c");
  EXPECT_EQ(TrimTrailingBlanks("  ab  "), "  ab");
  EXPECT_TRUE(EqualsIgnoreAsciiCase("Items", "iTEMS"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("\xD0\x9E", "\xD0\xBE"));  // only a-z fold
}

TEST(DateTime, CivilDaysAndLocalConversion) {
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(DaysFromCivil(2000, 3, 1), 11017);
  int y, m, d;
  // Day 11016 is the day before 2000-03-01, and because 2000 is a leap year it falls on February
  // 29.
  CivilFromDays(11016, y, m, d);
  EXPECT_EQ((DateTime{y, m, d}), (DateTime{2000, 2, 29}));
  EXPECT_EQ(AddDays(DateTime{2023, 12, 31, 5}, 1), (DateTime{2024, 1, 1, 5}));
  EXPECT_FALSE(IsValidDate(2023, 2, 29));
  const DateTime v{2023, 4, 25, 10, 20, 30, 500};
  EXPECT_EQ(FromEpochMilliseconds(ToEpochMilliseconds(v)), v);
}

}  // namespace
}  // namespace kivo
