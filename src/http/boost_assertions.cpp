// Where Boost's assertions are on (debug and sanitizer builds, and the fuzz build, through
// BOOST_ENABLE_ASSERT_HANDLER), a failed one stops the program as assert does, with one exception
// that Boost.Beast 1.74 states too strictly: a client could otherwise stop the whole server.
#include <boost/assert.hpp>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace boost {

void assertion_failed(char const* expr, char const* function, char const* file, long line) {
  // basic_parser::parse_chunk_header asserts n >= 5 where 3 bytes are possible: the last chunk's
  // line can arrive on its own ("0\r\n", then "\r", then "\n"), and the code after the assertion
  // waits for more as it should. Later Beast versions assert n >= 3 there (boostorg/beast#2861).
  if (std::string_view(expr) == "n >= 5" && std::string_view(function).find("parse_chunk_header") != std::string_view::npos)
    return;
  std::fprintf(stderr, "%s:%ld: %s: Assertion `%s' failed.\n", file, line, function, expr);
  std::abort();
}

void assertion_failed_msg(char const* expr, char const* msg, char const* function, char const* file, long line) {
  std::fprintf(stderr, "%s:%ld: %s: Assertion `%s' failed: %s\n", file, line, function, expr, msg);
  std::abort();
}

}  // namespace boost
