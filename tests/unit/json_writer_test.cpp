#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "request/documents/documents.h"
#include "request/documents/number_format.h"
#include "request/documents/text_writer.h"

namespace kivo::json {
namespace {

// AppendQuoted appends to its first argument, so an empty string gives back just the quoted form.
std::string Quoted(std::string_view text) {
  std::string out;
  AppendQuoted(out, text);
  return out;
}

TEST(JsonWriter, CompactReplyHasNoWhitespace) {
  ObjectPtr reply = Object::New();
  reply->SetBoolean("success", true);
  ArrayPtr data = Array::New();
  for (int i = 1; i <= 2; ++i) {
    ObjectPtr line = Object::New();
    line->SetInteger("a", i);
    data->AppendObject(line);
  }
  reply->SetArray("data", data);
  EXPECT_EQ(reply->ToCompact(), R"({"success":true,"data":[{"a":1},{"a":2}]})");

  std::string out = "prefix:";
  // AppendCompact adds to the end of the existing text and keeps the prefix, unlike ToCompact,
  // which returns a new string.
  reply->AppendCompact(out);
  EXPECT_EQ(out, R"(prefix:{"success":true,"data":[{"a":1},{"a":2}]})");
}

TEST(JsonWriter, StringEscapesWorkOnUtf16CodeUnits) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"a\"b\\c\td\ve", R"("a\"b\\c\td\u000be")"},
      {"\b\f\n\r", R"("\b\f\n\r")"},
      {"\x01\x1b\x1f\x7f", R"("\u0001\u001b\u001f\u007f")"},
      {"a/b ~}", R"("a/b ~}")"},  // "/" and the rest of 32..126 stay as they are
      {"\xD0\x9E\xD1\x80\xD0\xB4\xD0\xB5\xD1\x80 \xD0\xBE\xD0\xBB\xD0\xB4\xD1\x81\xD0\xBE\xD0\xBD\xD0\xB3\xD2\xAF\xD0\xB9",
       R"("\u041e\u0440\u0434\u0435\u0440 \u043e\u043b\u0434\u0441\u043e\u043d\u0433\u04af\u0439")"},
      {"\xC2\xA0\xE2\x82\xAC", R"("\u00a0\u20ac")"},           // two- and three-byte sequences
      {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},                 // beyond U+FFFF: both surrogates
      {"a\xFF" "b\xE2\x82", R"("a\ufffdb\ufffd")"},              // invalid UTF-8 reads as U+FFFD
      {std::string("\0", 1), R"("\u0000")"},
      {std::string("ab\0cd", 5), R"("ab\u0000cd")"},             // a NUL never cuts the text
      {"", R"("")"},
  };
  for (const Case& c : cases) EXPECT_EQ(Quoted(c.text), c.written) << c.text;

  // Member names are escaped the same way.
  ObjectPtr doc = Object::New();
  // The name uses the same escaping as string values, both for its non-ASCII characters and for
  // its embedded quotes.
  doc->SetString("\xD0\xBD\xD1\x8D\xD1\x80 \"x\"", "");
  EXPECT_EQ(doc->ToCompact(), R"({"\u043d\u044d\u0440 \"x\"":""})");
}

TEST(JsonWriter, FloatForm) {
  struct Case {
    double value;
    const char* written;
  };
  // The value is rounded to 15 significant digits, without trailing zeros. Plain notation is used
  // from 1E-4 up to below 1E15, decided after rounding; outside that range the form is mantissa,
  // E, then exponent, with no plus sign. NaN and infinities become null, and -0.0 is written as 0.
  const Case cases[] = {
      {12.0, "12"},
      {0, "0"},
      {-0.0, "0"},
      {0.5, "0.5"},
      {-3.5, "-3.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},  // rounded to 15 digits
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {1234567.891, "1234567.891"},
      {100, "100"},
      {0.0001, "0.0001"},
      {0.00005, "5E-5"},
      {-1.5e-7, "-1.5E-7"},
      {999999999999999.0, "999999999999999"},
      {999999999999999.9, "1E15"},  // rounds up into the exponent form
      {0.00009999999999999995, "0.0001"},  // rounding lifts it into the plain range
      {1e15, "1E15"},
      {2e15, "2E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {1e-300, "1E-300"},
      {1.7976931348623157e308, "1.79769313486232E308"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  // The failure message shows the expected text, because a double printed by gtest would not
  // reveal its exact value.
  for (const Case& c : cases) EXPECT_EQ(FloatText(c.value), c.written) << c.written;
}

TEST(JsonWriter, ScalarKindsInCompactForm) {
  ObjectPtr doc = Object::New();
  doc->SetInteger("min", std::numeric_limits<std::int64_t>::min());
  doc->SetInteger("zero", 0);
  doc->SetFloat("f", 4.0);
  doc->SetBoolean("no", false);
  doc->SetNull("nothing");
  doc->SetString("empty", "");
  // The last field is milliseconds, so the 7 here is written as .007.
  const kivo::DateTime at{2023, 4, 25, 14, 5, 9, 7};
  doc->SetDateTime("dt", at);
  // With the Kind argument one DateTime value can be stored as a date only or as a time only. Each
  // form writes just its own part.
  doc->SetDateTime("d", at, Kind::Date);
  doc->SetDateTime("t", at, Kind::Time);
  // A null object pointer is written as the null literal rather than as an empty object.
  doc->SetObject("none", nullptr);
  EXPECT_EQ(doc->ToCompact(),
            R"({"min":-9223372036854775808,"zero":0,"f":4,"no":false,"nothing":null,"empty":"",)"
            R"("dt":"2023-04-25T14:05:09.007","d":"2023-04-25","t":"14:05:09.007","none":null})");
}

// The writer keeps the first spelling and the first position of a repeated name. The reader
// differs: on a repeated name it removes the earlier member and appends the new one.
TEST(JsonWriter, MembersKeepFirstPositionAndFirstName) {
  ObjectPtr doc = Object::New();
  doc->SetBoolean("Success", false);
  doc->SetInteger("count", 1);
  doc->SetString("items", "x");
  doc->SetBoolean("success", true);  // replaces in place, the name stays "Success"
  doc->SetInteger("ITEMS", 2);
  doc->SetInteger("new", 3);  // appended
  EXPECT_EQ(doc->ToCompact(), R"({"Success":true,"count":1,"items":2,"new":3})");
}

TEST(JsonWriter, IndentedLayout) {
  ObjectPtr doc = Object::Parse(
      R"({"stock_date":"x","n":1.5,"detail":[{"a":1,"b":{"c":true}},7,[]],"empty":{},"s":"\u041e"})");
  // Indentation is two spaces per level and lines end in CRLF, with no line break after the last
  // brace. An object or array value starts on its own line below its name, and an empty container
  // still puts its closing bracket on a separate line.
  const std::string expected =
      "{\r\n"
      "  \"stock_date\": \"x\",\r\n"
      "  \"n\": 1.5,\r\n"
      "  \"detail\":\r\n"
      "  [\r\n"
      "    {\r\n"
      "      \"a\": 1,\r\n"
      "      \"b\":\r\n"
      "      {\r\n"
      "        \"c\": true\r\n"
      "      }\r\n"
      "    },\r\n"
      "    7,\r\n"
      "    [\r\n"
      "    ]\r\n"
      "  ],\r\n"
      "  \"empty\":\r\n"
      "  {\r\n"
      "  },\r\n"
      "  \"s\": \"\\u041e\"\r\n"
      "}";
  EXPECT_EQ(doc->ToIndented(), expected);
  // An empty document still spans two lines.
  EXPECT_EQ(Object::New()->ToIndented(), "{\r\n}");
  EXPECT_EQ(Array::Parse("[1,2]")->ToIndented(), "[\r\n  1,\r\n  2\r\n]");
}

// The 5000 entries push the output well past any small starting buffer, so the code that grows the
// buffer must not lose or split text.
TEST(JsonWriter, LargeOutputGrowsCorrectly) {
  // Crosses many buffer growths; every line must come out whole.
  ArrayPtr lines = Array::New();
  std::string expected = "[";
  for (int i = 0; i < 5000; ++i) {
    ObjectPtr line = Object::New();
    line->SetString("description", "\xD0\x9E\xD1\x80\xD0\xB4\xD0\xB5\xD1\x80");
    line->SetInteger("n", i);
    lines->AppendObject(line);
    if (i) expected += ',';
    expected += R"({"description":"\u041e\u0440\u0434\u0435\u0440","n":)" + std::to_string(i) + "}";
  }
  expected += "]";
  // One exact comparison of the whole array shows that no entry was cut short or doubled.
  EXPECT_EQ(lines->ToCompact(), expected);
}

}  // namespace
}  // namespace kivo::json
