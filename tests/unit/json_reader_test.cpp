/*
 * Tests the JSON reader by parsing texts with Object::Parse and Array::Parse and checking three
 * things: the compact form written back with ToCompact, the kind of each member, and the exact
 * message and position of each json::Error. Accepted inputs cover the lenient extensions: single
 * quotes, bare names, any-case literals, raw UTF-8, repeated names and trailing text. Failing
 * inputs include truncated, mutated and deeply nested documents. The JsonDates fixture sets a
 * fixed local zone, so date-like strings can be checked after they are turned into Date, Time or
 * DateTime members.
 */
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "request/documents/documents.h"

namespace kivo::json {
namespace {

// Returns the message of the json::Error that parsing raises, or "(no error)" when the text
// parses. Exceptions of any other type are not caught and so fail the calling test.
std::string ErrorOf(std::string_view text) {
  try {
    Object::Parse(text);
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// Each case parses the text and compares its compact form. This fixes both what the reader accepts
// and how it normalises what it reads.
TEST(JsonReader, AcceptsTheExtensions) {
  struct Case {
    std::string text;
    std::string compact;
  };
  const Case cases[] = {
      {"", "{}"},
      {"{}", "{}"},
      {R"({'a':'x', b:TRUE})", R"({"a":"x","b":true})"},
      {R"({"a":NULL,"b":False,"c":tRuE})", R"({"a":null,"b":false,"c":true})"},
      {R"({'s':"it's", "t":'say "hi"'})", R"({"s":"it's","t":"say \"hi\""})"},
      {R"({"s":"\v\'\/\q\"\\\b\f\n\r\t"})", R"({"s":"\u000b'/q\"\\\b\f\n\r\t"})"},
      {R"({"u":"\u041E\u043e","e":"\uD83D\uDE00","lone":"\ud800x"})",
       R"({"u":"\u041e\u043e","e":"\ud83d\ude00","lone":"\ufffdx"})"},
      {"{\"raw\":\"\xD0\x9E\xF0\x9F\x98\x80\",\"bad\":\"a\xFF" "b\",\"tab\":\"a\tb\"}",
       R"({"raw":"\u041e\ud83d\ude00","bad":"a\ufffdb","tab":"a\tb"})"},
      {"{$x:1,_y:2,\xD0\xB8\xD0\xBC\xD1\x8F:3, a-b :4}", R"({"$x":1,"_y":2,"\u0438\u043c\u044f":3,"a-b":4})"},
      {R"({"i":-0,"big":-9223372036854775808,"f":1.5e3,"g":2E-2,"h":-12.50,"tiny":1e-999})",
       R"({"i":0,"big":-9223372036854775808,"f":1500,"g":0.02,"h":-12.5,"tiny":0})"},
      {"\t{ \r\n\"a\" :\t[ 1 , {} ,[ ] ] }", R"({"a":[1,{},[]]})"},
      {R"({"a":1} trailing [garbage)", R"({"a":1})"},  // only the first value is read
      // A repeated name removes the earlier member; the last value wins and stands last.
      {R"({"a":1,"b":2,"A":3})", R"({"b":2,"A":3})"},
      {R"({"a":1,"A":2})", R"({"A":2})"},
      {R"({"2023-04-25":"name"})", R"({"2023-04-25":"name"})"},  // names are never dates
  };
  // The text is streamed after the failure message, so a failing case shows which input it was.
  for (const Case& c : cases) EXPECT_EQ(Object::Parse(c.text)->ToCompact(), c.compact) << c.text;
}

// A decimal point or an exponent makes a Float even when the value is whole, as with 5.0 and 5e0.
// Only plain digits give an Integer.
TEST(JsonReader, IntegersAndFloatsAreDifferentKinds) {
  ObjectPtr doc = Object::Parse(R"({"i":5,"f":5.0,"e":5e0})");
  EXPECT_EQ(doc->Find("i")->kind(), Kind::Integer);
  EXPECT_EQ(doc->Find("f")->kind(), Kind::Float);
  EXPECT_EQ(doc->Find("e")->kind(), Kind::Float);
}

// The reader has to map this one overshoot back onto the largest finite double. Without that, a
// document could not read back a value it had written.
TEST(JsonReader, TheLargestDoublesReadBackFromTheirWrittenForm) {
  // Rounded to 15 digits they are written as a number just past any double.
  for (const double largest : {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()}) {
    ObjectPtr doc = Object::New();
    doc->SetFloat("f", largest);
    const std::string text = doc->ToCompact();
    EXPECT_EQ(text, largest > 0 ? R"({"f":1.79769313486232E308})" : R"({"f":-1.79769313486232E308})");
    // Exact equality is needed here: reading the written text must give back the very same double,
    // sign included.
    EXPECT_EQ(Object::Parse(text)->GetFloat("f"), largest);
  }
  // One unit further in the fifteenth digit is no longer tolerated, so the reader's allowance
  // covers only the writer's own rounding.
  EXPECT_THROW(Object::Parse(R"({"f":1.79769313486233E308})"), Error);
}

// Columns are 1-based and count characters, not bytes. At end of input the column points one past
// the last character; for {"a":1, which has six characters, that is column 7.
TEST(JsonReader, ErrorsCarryTheirPosition) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {R"({"a":1)", "Unexpected end of input. (Line: 1 Col: 7)"},
      {R"({"a" 1})", "Expected :. (Line: 1 Col: 6)"},
      {R"({"a")", "Expected :. (Line: 1 Col: 5)"},
      {R"({a.b:1})", "Expected :. (Line: 1 Col: 3)"},
      {R"({"a":1 "b":2})", "Unexpected end of input. (Line: 1 Col: 8)"},
      {R"({"a":[1,2})", "Unexpected end of input. (Line: 1 Col: 10)"},
      {R"({"a":[1,2)", "Unexpected end of input. (Line: 1 Col: 10)"},
      {"{\"a\":\"x\ny\"}", "Unexpected token ILLEGAL. (Line: 1 Col: 8)"},
      {"{\"a\":\"x\ry\"}", "Unexpected token ILLEGAL. (Line: 1 Col: 8)"},
      {"{\r\n  \"a\": 1,\r\n  \"b\": @\r\n}", "Unexpected token ILLEGAL. (Line: 3 Col: 8)"},
      {"{\"\xD0\x9E\xD1\x80\": x}", "Unexpected token ILLEGAL. (Line: 1 Col: 8)"},  // columns count characters
      {R"({"a":tru})", "Unexpected token ILLEGAL. (Line: 1 Col: 6)"},
      {R"({"a":nullx})", "Unexpected token ILLEGAL. (Line: 1 Col: 6)"},
      {R"({"a":12x})", "Unexpected token ILLEGAL. (Line: 1 Col: 8)"},
      {R"({"a":1.})", "Unexpected token ILLEGAL. (Line: 1 Col: 8)"},
      {R"({"a":-})", "Unexpected token ILLEGAL. (Line: 1 Col: 7)"},
      {R"({"a":+1})", "Unexpected token ILLEGAL. (Line: 1 Col: 6)"},
      {R"({"a":"\u12g4"})", "Unexpected token ILLEGAL. (Line: 1 Col: 11)"},
      {R"({@:1})", "Unexpected token ILLEGAL. (Line: 1 Col: 2)"},
      {R"({"a":1,})", "Unexpected end of input. (Line: 1 Col: 8)"},
      // A member with no value, a bare name as a value, a string left open.
      {R"({"a":,"b":1})", "Unexpected end of input. (Line: 1 Col: 6)"},
      {R"({"a":})", "Unexpected end of input. (Line: 1 Col: 6)"},
      {R"({"a":abc})", "Unexpected token ILLEGAL. (Line: 1 Col: 6)"},
      {R"({"a":"abc)", "Unexpected end of input. (Line: 1 Col: 10)"},
      {R"({"a":"abc\)", "Unexpected end of input. (Line: 1 Col: 11)"},
      {R"({"a":)", "Unexpected end of input. (Line: 1 Col: 6)"},
      {"{", "Unexpected end of input. (Line: 1 Col: 2)"},
      // Numbers out of range fail with the conversion's own message.
      {R"({"a":99999999999999999999})", "'99999999999999999999' is not a valid integer value"},
      {R"({"a":-9223372036854775809})", "'-9223372036854775809' is not a valid integer value"},
      {R"({"a":1e999})", "'1e999' is not a valid floating point value"},
      // The first value must be an object.
      {"[1]", "JSON object expected"},
      {"\"text\"", "JSON object expected"},
      {"  \r\n", "JSON object expected"},
      {"x", "JSON object expected"},
  };
  // A number out of range is reported without a position, and a non-object top value gives "JSON
  // object expected", also without one.
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
}

// The input is 200000 opening brackets with no closing ones. Parsing must stop with Error at a
// fixed depth rather than recurse through all of them.
TEST(JsonReader, DeepNestingFailsInsteadOfExhaustingTheStack) {
  const std::string deep = "{\"a\":" + std::string(200000, '[');
  // Column 517 is the 512th '[', because the five characters {"a": take columns 1 to 5.
  EXPECT_EQ(ErrorOf(deep), "Nesting too deep. (Line: 1 Col: 517)");
  // A depth that real documents reach is fine.
  std::string nested = "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}";
  // This text holds no whitespace, so its compact form must equal the input exactly, all 100
  // levels included.
  EXPECT_EQ(Object::Parse(nested)->ToCompact(), nested);
}

// Two checks run for every prefix length n. Each proper prefix must throw Error, because the full
// text ends exactly at its closing brace. A copy with one character altered may parse or throw
// Error, but must not throw anything else or crash.
TEST(JsonReader, EveryCutOfADocumentFailsCleanly) {
  // Whatever a client sends, the reader either reads it or fails with its own error.
  const std::string full =
      "{'a' : [1, -2.5e-3, TRUE, null, {b:\"x\\u041e\\ud83d\\ude00\\n\", c:[]}],"
      " \"\xD0\x9E\":'2023-04-25T10:20:30Z', $d:{}, \"e\":\"\\\"\"}";
  // The base document has to parse, otherwise every truncated and mutated case below would prove
  // nothing.
  ASSERT_NO_THROW(Object::Parse(full));
  for (std::size_t n = 1; n < full.size(); ++n) {
    const std::string cut = full.substr(0, n);
    EXPECT_THROW(Object::Parse(cut), Error) << cut;
    std::string changed = full;
    // XOR with 0x20 swaps the case of letters and turns punctuation into other characters, for
    // example '{' into '[' and ':' into a control code. This reaches many parser branches from one
    // document.
    changed[n] = static_cast<char>(changed[n] ^ 0x20);
    // Only json::Error is swallowed, so any other exception escapes and fails the test.
    try {
      Object::Parse(changed);
    } catch (const Error&) {
    }
  }
}

// Array::Parse mirrors Object::Parse: empty text gives an empty array, leading blanks are skipped,
// and a top value that is not an array is refused.
TEST(JsonReader, ArrayTexts) {
  EXPECT_EQ(Array::Parse("")->Length(), 0u);
  EXPECT_EQ(Array::Parse(" [1,'a',{b:2}]")->ToCompact(), R"([1,"a",{"b":2}])");
  try {
    Array::Parse("{}");
    // Reached only if Array::Parse accepted "{}".
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "JSON array expected");
  }
}

// This checks the rule for repeated names on an object with enough members to go beyond a small
// member list.
TEST(JsonReader, LargeObjectsKeepTheLastOfRepeatedNames) {
  std::string text = "{";
  std::string expected = "{";
  for (int i = 0; i < 100; ++i) {
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // k0 and k50 are left out of the expected text because the later K0 and K50 remove them. Their
    // replacements appear at the end instead.
    if (i != 0 && i != 50) expected += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  }
  text += R"("K50":"x","K0":"y"})";
  expected += R"("K50":"x","K0":"y"})";
  ObjectPtr doc = Object::Parse(text);
  // 100 distinct names are written and two are repeated without regard to case, which leaves 100
  // members.
  EXPECT_EQ(doc->Count(), 100u);
  EXPECT_EQ(doc->ToCompact(), expected);
  // The lookup for "k0" finds the member now named "K0", so Find and the Get methods also match
  // names without regard to case.
  EXPECT_EQ(doc->GetString("k0"), "y");
  EXPECT_EQ(doc->GetInteger("K99"), 99);
}

// The test process's TZ is swapped for a fixed zone during each test and restored afterwards. This
// makes date conversion give the same results on any machine.
class JsonDates : public ::testing::Test {
 protected:
  // Local time is eight hours ahead of universal time, without daylight saving.
  void SetUp() override {
    const char* old = std::getenv("TZ");
    // The optional tells an unset TZ apart from an empty one, so TearDown can restore either state
    // exactly.
    saved_ = old ? std::optional<std::string>(old) : std::nullopt;
    // In POSIX TZ syntax the offset is west-positive, so "-8" means eight hours ahead of universal
    // time.
    setenv("TZ", "KIVO-8", 1);
    // tzset makes the C library reread TZ; without it the local-time functions might keep using
    // the zone already loaded.
    tzset();
  }
  void TearDown() override {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    // Runs after each test, so a failed case cannot leave the fixed zone in place for later tests.
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(JsonDates, RecognisedStringsBecomeDateKinds) {
  struct Case {
    std::string text;
    Kind kind;
    std::string read;
  };
  // Worked offset example: 20:20:30+02:00 is 18:20:30 universal, which is 02:20:30 on the next day
  // in the +8 zone. A time without a date wraps around midnight and drops the day, as 20:00:00.25Z
  // becomes 04:00:00.250.
  const Case cases[] = {
      {"2023-04-25T10:20:30", Kind::DateTime, "2023-04-25T10:20:30.000"},
      {"2023-04-25", Kind::Date, "2023-04-25"},
      {"10:20:30", Kind::Time, "10:20:30.000"},
      {"2023-04-25T10:20:30.5", Kind::DateTime, "2023-04-25T10:20:30.500"},
      {"2023-04-25T10:20:30.05", Kind::DateTime, "2023-04-25T10:20:30.050"},
      {"  2023-04-25\t", Kind::Date, "2023-04-25"},  // blanks around are removed
      {"2024-02-29", Kind::Date, "2024-02-29"},
      // Universal time and offsets are converted to local time.
      {"2023-04-25T10:20:30Z", Kind::DateTime, "2023-04-25T18:20:30.000"},
      {"2023-04-25T10:20:30.123Z", Kind::DateTime, "2023-04-25T18:20:30.123"},
      {"2023-04-25T10:20:30Z.5Z", Kind::DateTime, "2023-04-25T18:20:30.500"},
      {"2023-04-25T20:20:30+02:00", Kind::DateTime, "2023-04-26T02:20:30.000"},
      {"2023-04-25T10:20:30-05:30", Kind::DateTime, "2023-04-25T23:50:30.000"},  // 25 characters
      {"10:20:30Z", Kind::Time, "18:20:30.000"},
      {"20:00:00.25Z", Kind::Time, "04:00:00.250"},
      {"10:20:30+08:00", Kind::Time, "10:20:30.000"},
      // Everything else stays a string, unchanged.
      {"2023-04-25 10:20:30", Kind::String, "2023-04-25 10:20:30"},
      {"2023-04-25T10:20:30.500+08:00", Kind::String, "2023-04-25T10:20:30.500+08:00"},  // too long
      {"2023-02-29", Kind::String, "2023-02-29"},
      {"2023-13-01", Kind::String, "2023-13-01"},
      {"24:00:00", Kind::String, "24:00:00"},
      {"10:60:00", Kind::String, "10:60:00"},
      {"2023-04-25T10:20", Kind::String, "2023-04-25T10:20"},
      {"2023-04-25T10:20:30.", Kind::String, "2023-04-25T10:20:30."},
      {"2023-04-25T10:20:30.1234", Kind::String, "2023-04-25T10:20:30.1234"},
      {"2023-04-25T10:20:30+0800", Kind::String, "2023-04-25T10:20:30+0800"},
      {"2023-04-25X", Kind::String, "2023-04-25X"},
      {"2023/04/25", Kind::String, "2023/04/25"},
      {"12345678", Kind::String, "12345678"},
      // A moment whose local time falls outside the years 1 to 9999.
      {"9999-12-31T23:59:59Z", Kind::String, "9999-12-31T23:59:59Z"},
      {"0001-01-01T00:00:00+09:00", Kind::String, "0001-01-01T00:00:00+09:00"},
  };
  for (const Case& c : cases) {
    // Each case is wrapped as the string member "d". No case text contains a quote or a backslash,
    // so the wrapping cannot change what is read.
    ObjectPtr doc = Object::Parse("{\"d\":\"" + c.text + "\"}");
    EXPECT_EQ(doc->Find("d")->kind(), c.kind) << c.text;
    // GetString on a date kind gives the normalised form, with three-digit milliseconds for
    // DateTime and Time. Strings that are not recognised come back unchanged.
    EXPECT_EQ(doc->GetString("d"), c.read) << c.text;
  }
}

TEST_F(JsonDates, RecognisedDatesAreWrittenInTheirTextForm) {
  // This exercises the write side: members recognised as dates are written in their normalised
  // text form, and other strings are kept as they were.
  ObjectPtr doc = Object::Parse(R"({"a":"2023-04-25T10:20:30Z","b":"2023-04-25","c":"10:20:30.5","d":"x"})");
  EXPECT_EQ(doc->ToCompact(), R"({"a":"2023-04-25T18:20:30.000","b":"2023-04-25","c":"10:20:30.500","d":"x"})");
  EXPECT_EQ(doc->Find("a")->AsDateTime(), (kivo::DateTime{2023, 4, 25, 18, 20, 30, 0}));
  // A Time member reads back with the fixed date 1899-12-30 and the fraction .5 as 500
  // milliseconds.
  EXPECT_EQ(doc->Find("c")->AsDateTime(), (kivo::DateTime{1899, 12, 30, 10, 20, 30, 500}));
}

}  // namespace
}  // namespace kivo::json
