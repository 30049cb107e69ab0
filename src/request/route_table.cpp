/*
 * Matches a request's method and path against a fixed table of fifteen actions, tried in order,
 * with a glob matcher that ignores letter case. Glob walks pattern and path together and, on a
 * mismatch, goes back to the last '*' and lets it take one more character; SetMatches handles
 * '[...]' sets. ChooseRoute falls back to the first entry, so a request no route matches gets the
 * default page.
 */
#include "request/route_table.h"

#include "common/text.h"

#include <array>

namespace kivo {

namespace {

// The first entry whose method and path match wins. An empty method accepts any method; the others
// are compared exactly, so "get" does not match "GET".
constexpr std::array<Route, 15> kRoutes{{
    {"DefaultHandler", "/", "", RouteHandler::DefaultPage},
    {"gettest", "/api/test", "", RouteHandler::GetTest},
    {"orderinfo", "/api/order/info", "GET", RouteHandler::OrderInfo},
    {"orderrating", "/api/order/rate", "POST", RouteHandler::OrderInfo},
    {"rateinfo", "/api/rates/info", "GET", RouteHandler::OrderInfo},
    {"calc-itembalance", "/api/calc-itembalance", "", RouteHandler::OrderInfo},
    {"itemclass", "/api/itemclass", "", RouteHandler::OrderInfo},
    {"accounts", "/api/accounts", "", RouteHandler::OrderInfo},
    {"barcodes", "/api/barcodes", "", RouteHandler::OrderInfo},
    {"loginkivouser", "/api/loginkivouser", "POST", RouteHandler::OrderInfo},
    {"mobile-itemcheck", "/api/mobile-itemcheck", "", RouteHandler::OrderInfo},
    {"qpaypayment", "/api/qpay-payment", "GET", RouteHandler::QPayPayment},
    {"vendors", "/api/vendors", "", RouteHandler::OrderInfo},
    {"checkqpayResponse", "/api/qpay-check-response", "GET", RouteHandler::CheckQPayResponse},
    {"qpaycancel", "/api/qpay-cancel", "", RouteHandler::OrderInfo},
}};

// With this, the default route's "/" matches both "/" and an empty path, and nothing else.
std::string_view WithoutLoneSlash(std::string_view path) { return path == "/" ? std::string_view{} : path; }

bool SameCharacter(char a, char b) { return ToLowerAscii(a) == ToLowerAscii(b); }

// Matches a "[...]" set at pattern[p] against c; on return p is past the closing bracket.
// An unclosed bracket is taken as a literal "[".
bool SetMatches(std::string_view pattern, std::size_t& p, char c, bool& literal) {
  // The set ends at the first ']' after the '[', so ']' cannot be a member and "[]" matches
  // nothing.
  const std::size_t close = pattern.find(']', p + 1);
  if (close == std::string_view::npos) {
    literal = true;
    ++p;
    return SameCharacter('[', c);
  }
  literal = false;
  std::string_view set = pattern.substr(p + 1, close - p - 1);
  p = close + 1;
  bool negate = !set.empty() && set.front() == '!';
  if (negate) set.remove_prefix(1);
  bool found = false;
  for (std::size_t i = 0; i < set.size() && !found; ++i) {
    // A range needs a character on both sides of the '-': in "a-z" lo is 'a' and hi is 'z'; a '-'
    // first or last in the set is an ordinary member.
    if (i + 2 < set.size() && set[i + 1] == '-') {
      const char lo = ToLowerAscii(set[i]), hi = ToLowerAscii(set[i + 2]), lc = ToLowerAscii(c);
      found = lc >= lo && lc <= hi;
      i += 2;
    } else {
      found = SameCharacter(set[i], c);
    }
  }
  // A leading "!" flips the result, so "[!a]" matches every character but a and A.
  return found != negate;
}

bool Glob(std::string_view pattern, std::string_view path) {
  std::size_t p = 0, s = 0;
  // starP stays npos until a '*' is met; then it holds the pattern index after that star and starS
  // the path index where the star's match ends, so a later mismatch can retry with the star taking
  // one more character.
  std::size_t starP = std::string_view::npos, starS = 0;
  while (s < path.size()) {
    bool advanced = false;
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == '*') {
        starP = ++p;
        starS = s;
        continue;
      }
      if (pc == '?') {
        ++p;
        ++s;
        advanced = true;
      } else if (pc == '[') {
        std::size_t next = p;
        bool literal = false;
        // A failed set leaves p where it was, which sends control to the backtracking below.
        if (SetMatches(pattern, next, path[s], literal)) {
          p = next;
          ++s;
          advanced = true;
        }
      } else if (SameCharacter(pc, path[s])) {
        ++p;
        ++s;
        advanced = true;
      }
    }
    if (advanced) continue;
    // Example: "a*c" against "abbc": 'c' fails at each 'b', each time the star takes one more
    // character, and at s = 3 'c' matches, ending true.
    if (starP == std::string_view::npos) return false;
    p = starP;
    s = ++starS;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::span<const Route> Routes() { return kRoutes; }

const Route& DefaultRoute() { return kRoutes[0]; }

bool PathMatches(std::string_view pattern, std::string_view path) {
  return Glob(WithoutLoneSlash(pattern), WithoutLoneSlash(path));
}

const Route& ChooseRoute(std::string_view method, std::string_view path) {
  for (const Route& route : kRoutes) {
    if ((route.method.empty() || route.method == method) && PathMatches(route.path, path)) return route;
  }
  return DefaultRoute();
}

}  // namespace kivo
