/*
 * Tests two request helpers: PathMatches, which matches a request path against a route pattern,
 * and DecodeBase64Lenient, which decodes the credentials of a Basic authorization header. Both are
 * checked against tables of inputs and their expected results.
 */
#include "request/basic_authorization.h"
#include "request/route_table.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

TEST(RouteTable, PathPatterns) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  // Only ASCII letters are matched without regard to case, and a trailing slash counts. An empty
  // path and "/" match each other. * also covers slashes, ? matches exactly one character, [..]
  // takes ranges, and [! negates.
  const Case cases[] = {
      {"/api/test", "/API/Test", true},
      {"/api/test", "/api/test/", false},
      {"/", "", true},
      {"", "/", true},
      {"/api/*", "/api/a/b", true},
      {"/api/?", "/api/ab", false},
      {"/api/[a-c]x", "/api/Bx", true},
      {"/api/[!a]x", "/api/ax", false},
      {"/api/[x", "/api/[x", true},  // an unclosed bracket is itself
      {"/\xD0\x90", "/\xD0\xB0", false},  // only a-z fold
  };
  for (const Case& c : cases) EXPECT_EQ(PathMatches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
}

TEST(BasicAuthorization, Base64SkipsWhatIsNotInTheAlphabet) {
  // Spaces, CRLF and padding are skipped as characters outside the alphabet.
  EXPECT_EQ(DecodeBase64Lenient("bW9i aWxl\r\n=="), "mobile");
  // Two characters carry 12 bits, enough for one byte; the 4 left over are dropped. A single
  // character's 6 bits give nothing.
  EXPECT_EQ(DecodeBase64Lenient("YQ"), "a");   // leftover bits dropped
  EXPECT_EQ(DecodeBase64Lenient("Y"), "");
  EXPECT_EQ(DecodeBase64Lenient("*.-_"), "");
}

}  // namespace
}  // namespace kivo
