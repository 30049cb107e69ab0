#include "http/url_decoding.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kivo::http {
namespace {

TEST(QueryField, FindsDecodedValues) {
  struct Case {
    const char* query;
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"a=1&b=2", "b", "2"},
      {"Payment_ID=77", "payment_id", "77"},                 // name compared without case
      {"x=1&X=2", "x", "1"},                                 // the first entry of a name wins
      {"a=1", "missing", ""},
      {"flag&a=1", "flag", ""},                              // an entry without "=" has no value
      {"q=a+b%20c", "q", "a b c"},                           // "+" and %20 are blanks
      {"q=%D0%96%d0%b6", "q", "\xD0\x96\xD0\xB6"},           // escapes of either case, read as UTF-8
      {"q=%FF", "q", "\xEF\xBF\xBD"},                        // a byte that is not UTF-8
      {"q=\xC3\xA9", "q", "\xEF\xBF\xBD\xEF\xBF\xBD"},       // raw bytes above 127 read as ASCII
      {"q=a%26b&r=1", "q", "a&b"},                           // an encoded "&" does not cut
      {"q=\"a&b\"&r=1", "q", "\"a&b\""},                     // a quoted stretch is not cut, quotes stay
      {"q=\"a&b\"&r=1", "r", "1"},
      {"q=\"a&r=2", "r", ""},                                // an unclosed quote runs to the end
      {"k%3Dv=1", "k", "v=1"},                               // decoded before it is cut at "="
      {"a==1", "a", "=1"},
      {"&&a=1&", "a", "1"},
      {"=v", "", "v"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindQueryField(c.query, c.name), c.expected) << c.query << " / " << c.name;
}

TEST(QueryField, FaultyEscapesThrowWithTheirPosition) {
  struct Case {
    const char* query;
    const char* message;
  };
  const Case cases[] = {
      {"a=%G1", "Invalid URL encoded character (%G1) at position 3"},
      {"a=%4x", "Invalid URL encoded character (%4x) at position 3"},
      {"a=%%41", "Invalid URL encoded character (%%4) at position 3"},
      {"a=%\xC3\xA9", "Invalid URL encoded character (%\xEF\xBF\xBD\xEF\xBF\xBD) at position 3"},
      {"a=%", "Error decoding URL style (%XX) encoded string at position 3"},
      {"a=1%4", "Error decoding URL style (%XX) encoded string at position 4"},
      // Positions count within the entry, and an escape cut short by "&" ends its entry.
      {"a=1&bb=%4&c=1", "Error decoding URL style (%XX) encoded string at position 4"},
      // Any faulty entry fails the lookup, whichever name is asked for.
      {"b=2&a=%zz", "Invalid URL encoded character (%zz) at position 3"},
  };
  for (const Case& c : cases) {
    try {
      FindQueryField(c.query, "b");
      ADD_FAILURE() << "no error for " << c.query;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.message) << c.query;
    }
  }
}

TEST(Path, DecodesEscapesAndKeepsWhatIsNoEscape) {
  struct Case {
    const char* raw;
    const char* expected;
  };
  const Case cases[] = {
      {"/api/test", "/api/test"},
      {"/a%20b+c", "/a b+c"},                          // "+" is no blank in a path
      {"/%D0%96", "/\xD0\x96"},
      {"/100%", "/100%"},                              // no error: the "%" stays
      {"/%zz%4", "/%zz%4"},
      {"/\xC3\xA9", "/\xEF\xBF\xBD\xEF\xBF\xBD"},     // raw bytes above 127 read as ASCII
      {"/%C3", "/\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodePath(c.raw), c.expected) << c.raw;
}

}  // namespace
}  // namespace kivo::http
