/*
 * Checks that SplitSqlScript cuts a script into statements at the current terminator, which "SET
 * TERM" changes. It also checks that client-side commands and comment-only pieces are dropped.
 */
#include <gtest/gtest.h>

#include "database/script_runner.h"

namespace kivo::db {
namespace {

TEST(SqlScriptTest, SplitsAtTheCurrentTerminator) {
  const char* script = R"sql(/* header; with a terminator */
SET SQL DIALECT 1;
set names UTF8;
CREATE TABLE T (A VARCHAR(5) DEFAULT ';');  -- trailing; comment
INSERT INTO T VALUES ('a;b');
SET TERM ^ ;
CREATE PROCEDURE P AS
BEGIN
  INSERT INTO T VALUES ('x'); -- not the end^ either
END^
SET TERM ; ^
COMMIT WORK;
set generator G to 5;
-- only a comment;
SELECT 1 FROM T)sql";
  // Terminators inside literals and comments do not split. The SET, set names and COMMIT WORK
  // lines yield nothing, while "set generator" is kept. The last statement is kept without a
  // terminator.
  std::vector<std::string> expected = {
      "CREATE TABLE T (A VARCHAR(5) DEFAULT ';')",
      "INSERT INTO T VALUES ('a;b')",
      "CREATE PROCEDURE P AS\nBEGIN\n  INSERT INTO T VALUES ('x'); -- not the end^ either\nEND",
      "set generator G to 5",
      "SELECT 1 FROM T",
  };
  EXPECT_EQ(SplitSqlScript(script), expected);
}

}  // namespace
}  // namespace kivo::db
