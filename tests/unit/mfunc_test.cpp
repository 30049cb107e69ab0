// Word extraction and the text-to-integer conversion of MFunc.
#include "services/MFunc.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kivo {
namespace {

const CharSet kQuery{U'&', U'='};

TEST(MFuncTest, WordsAreRunsOutsideTheDelimiters) {
  struct Case {
    int number;
    std::string text;
    CharSet delimiters;
    std::size_t start;
    std::string word;
  };
  const Case cases[] = {
      {2, "OrderID=17", kQuery, 9, "17"},
      {2, "OrderID=17&x=3", kQuery, 9, "17"},
      {2, "OrderID==17", kQuery, 10, "17"},     // repeated delimiters make no empty word
      {1, "&&a&", kQuery, 3, "a"},              // nor do leading and trailing ones
      {2, "OrderID=&x=3", kQuery, 10, "x"},     // a parameter without value: the next name
      {2, "17", kQuery, 0, ""},
      {1, "", kQuery, 0, ""},
      {0, "a b", CharSet{U' '}, 0, ""},
      {-1, "a b", CharSet{U' '}, 0, ""},
      {3, "a b", CharSet{U' '}, 0, ""},
      // Characters above 255 never split a word and count as one position each.
      {2, "Ордер олдсонгүй", CharSet{U' ', U'Ш'}, 7, "олдсонгүй"},
      {2, "ЖШЖ-Ш", CharSet{U'-', 0x428}, 5, "Ш"},  // 0x428 (Ш) is not a member: the set stops at 255
      // Codes 128 to 255 are members by character, not by byte.
      {2, "a\xC3\xA9" "b", CharSet{0xE9}, 3, "b"},
      {1, "\xC3\xA9\xC3\xA9xy", CharSet{0xC3}, 1, "\xC3\xA9\xC3\xA9xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " of " + c.text);
    EXPECT_EQ(FindWordStart(c.number, c.text, c.delimiters), c.start);
    EXPECT_EQ(PickWord(c.number, c.text, c.delimiters), c.word);
  }
}

TEST(MFuncTest, StrToIntReadsDecimalAndHexadecimal) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"17", 17},       {"  17", 17},      {"+17", 17},         {"-17", -17},     {"0017", 17},
      {"$11", 17},      {"x11", 17},       {"X11", 17},         {"0x11", 17},     {"0X1f", 31},
      {"-$10", -16},    {"2147483647", 2147483647},             {"-2147483648", -2147483647 - 1},
      {"$7FFFFFFF", 2147483647},           {"$FFFFFFFF", -1},   {"0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StrToInt(c.text), c.value);
  }
}

TEST(MFuncTest, StrToIntRefusesWhatIsNotA32BitInteger) {
  for (const std::string text : {"", " ", "-", "$", "0x", "17 ", "17a", "1.5", "OrderID", "%31%37", "2147483648",
                                 "-2147483649", "$100000000", "99999999999999999999", "0x-1", "- 1"}) {
    SCOPED_TRACE(text);
    try {
      StrToInt(text);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid integer value for Integer type");
    }
  }
}

}  // namespace
}  // namespace kivo
