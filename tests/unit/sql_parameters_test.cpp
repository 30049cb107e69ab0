/*
 * Checks that ParseSqlParameters replaces each named parameter with a positional "?" marker but
 * leaves names inside quoted literals, quoted identifiers and comments untouched. Each case
 * compares the rewritten text, the list of distinct names, and for every marker the index of its
 * name in that list; the offsets are checked to land on a "?".
 */
#include "database/sql_parameters.h"

#include <gtest/gtest.h>

#include "database/error.h"

namespace kivo::db {
namespace {

TEST(SqlParametersTest, TurnsNamesIntoMarkersOutsideLiteralsAndComments) {
  struct Case {
    const char* sql;
    const char* text;
    std::vector<std::string> names;
    std::vector<std::size_t> positions;
  };
  // Names match without regard to case and keep their first spelling, so ":id" and ":ID" both map
  // to position 0. A lone colon, or an unclosed literal, yields no parameter.
  const Case cases[] = {
      {"select * from T where A = :a", "select * from T where A = ?", {"a"}, {0}},
      {"where A = :id or B = :ID and C = :other", "where A = ? or B = ? and C = ?",
       {"id", "other"}, {0, 0, 1}},
      {"values (:STOCKTAKE_IDENT,:x$1)", "values (?,?)", {"STOCKTAKE_IDENT", "x$1"}, {0, 1}},
      {"select ':a', 'it''s :b' from T", "select ':a', 'it''s :b' from T", {}, {}},
      {"select \":a\" from T", "select \":a\" from T", {}, {}},
      {"select 1 -- :a\nfrom T where X = :x", "select 1 -- :a\nfrom T where X = ?", {"x"}, {0}},
      {"select /* :a */ 1 from T", "select /* :a */ 1 from T", {}, {}},
      {"select 'unterminated :a", "select 'unterminated :a", {}, {}},
      {"a : b :", "a : b :", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ParsedSql parsed = ParseSqlParameters(c.sql);
    EXPECT_EQ(parsed.text, c.text);
    EXPECT_EQ(parsed.names, c.names);
    EXPECT_EQ(parsed.positions, c.positions);
    for (std::size_t offset : parsed.offsets) EXPECT_EQ(parsed.text[offset], '?');
  }
}

// A bare "?" in the input makes the call throw Error, since the marker would have no name. The
// same character inside a literal is only text.
TEST(SqlParametersTest, RefusesUnnamedMarkers) {
  EXPECT_THROW(ParseSqlParameters("select * from T where A = ?"), Error);
  EXPECT_NO_THROW(ParseSqlParameters("select '?' from T"));
}

}  // namespace
}  // namespace kivo::db
