// Queries on a real database, embedded and on the loopback server: parameters bound by type,
// fields read by name with the null and CHAR rules, auto-commit, transaction scopes, errors.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "database/connection.h"
#include "database/error.h"
#include "database/query.h"
#include "database/stored_proc.h"
#include "database/transaction_scope.h"
#include "support/test_database.h"

namespace kivo::db {
namespace {

using test::DatabaseServer;
using test::TestDatabase;

// Each server parameter gets one database, built on that parameter's first SetUp and kept for the
// rest of the suite, while every test gets a new connection. Tables a test creates (BOUND, WORDS,
// NOTES, VISITS) therefore stay in that database, so each table name may be created by only one
// test.
class QueryTest : public ::testing::TestWithParam<DatabaseServer> {
 protected:
  // Clearing the map destroys both databases only after every test of the suite has run for both
  // servers.
  static void TearDownTestSuite() { databases.clear(); }

  void SetUp() override {
    // The skip comes before the map is touched, so an unconfigured remote server never gets a
    // database entry.
    if (GetParam() == DatabaseServer::Remote && !test::RemoteServerConfigured())
      GTEST_SKIP() << "no loopback Firebird server (scripts/firebird-server)";
    // operator[] inserts a null pointer the first time a server is seen, which is what the check
    // below tests for.
    auto& database = databases[GetParam()];
    if (!database) {
      database = std::make_unique<TestDatabase>(test::TestDatabaseOptions{.server = GetParam()});
      // Row 1 fills every column and row 2 sets only ID, so all its other columns are null. Other
      // tests count exactly two SAMPLE rows, so no test may add rows here.
      database->Run(R"sql(
        create table SAMPLE (
          ID integer not null primary key, FIXED char(5), FREE varchar(20), WHOLE integer,
          SMALL smallint, AMOUNT double precision, MONEY numeric(9,2), MOMENT date,
          FLAG char(1), MEMO blob sub_type 1);
        insert into SAMPLE values (1, 'ab', 'ab  ', 42, -7, 2.5, 12.34, '2024-03-05 14:30:15',
          'T', 'memo text');
        insert into SAMPLE (ID) values (2);
      )sql");
    }
    // A fresh connection per test keeps open transaction scopes and prepared statements from
    // carrying over between tests.
    connection = std::make_unique<Connection>(database->Settings());
  }

  // This needs SetUp to have run without skipping, because it dereferences the map entry
  // unchecked.
  TestDatabase& Database() { return *databases[GetParam()]; }

  static inline std::map<DatabaseServer, std::unique_ptr<TestDatabase>> databases;
  std::unique_ptr<Connection> connection;
};

TEST_P(QueryTest, ReadsFieldsWithTheNullAndCharRules) {
  // A zero integer or number means that conversion is not checked for this column, because zero
  // cannot be told apart from a real value.
  struct Case {
    const char* field;
    const char* text;       // row 1
    std::int64_t integer;   // row 1
    double number;          // row 1
  };
  const Case cases[] = {
      {"FIXED", "ab", 0, 0},  // CHAR loses its trailing blanks...
      {"FREE", "ab  ", 0, 0},  // ...VARCHAR keeps them
      {"WHOLE", "42", 42, 42},
      {"SMALL", "-7", -7, -7},
      {"AMOUNT", "2.5", 2, 2.5},  // halves round to even
      {"MONEY", "12.34", 12, 12.34},
      {"MOMENT", "2024/03/05 14:30:15", 0, 0},
      {"MEMO", "memo text", 0, 0},
  };
  Query query(*connection, "select * from SAMPLE where ID = :id");
  query.SetInteger("id", 1);
  query.Open();
  // ASSERT rather than EXPECT, because reading fields on a missing row 1 would only repeat the
  // failure for every case.
  ASSERT_FALSE(query.Eof());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(query.AsString(c.field), c.text);
    EXPECT_FALSE(query.IsNull(c.field));
    // Example: AMOUNT holds 2.5, so AsInteger is expected to give 2 and AsFloat 2.5. FIXED has
    // both set to 0, so only its text and null flag are checked.
    if (c.integer != 0) {
      EXPECT_EQ(query.AsInteger(c.field), c.integer);
    }
    if (c.number != 0) {
      EXPECT_DOUBLE_EQ(query.AsFloat(c.field), c.number);
    }
  }
  // The lowercase name shows that field lookup ignores case. The expected DateTime carries the
  // time of day written into the date column and zero milliseconds.
  EXPECT_EQ(query.AsDateTime("moment"), (DateTime{2024, 3, 5, 14, 30, 15, 0}));

  // A row of nulls, and a result without rows, read the same way.
  for (int id : {2, 3}) {
    SCOPED_TRACE(id);
    // The query is closed before its parameter changes and it is reopened.
    query.Close();
    query.SetInteger("id", id);
    query.Open();
    // ID 2 exists but holds nulls, so Eof is false. ID 3 has no row, so Eof and IsEmpty are both
    // true.
    EXPECT_EQ(query.Eof(), id == 3);
    EXPECT_EQ(query.IsEmpty(), id == 3);
    for (const Case& c : cases) {
      // A null field and a read with no current row both give empty text, 0, 0.0 and IsNull true,
      // and neither one throws.
      EXPECT_EQ(query.AsString(c.field), "");
      EXPECT_EQ(query.AsInteger(c.field), 0);
      EXPECT_EQ(query.AsFloat(c.field), 0.0);
      EXPECT_TRUE(query.IsNull(c.field));
    }
    // A default-constructed DateTime is the expected value for a null or absent date.
    EXPECT_EQ(query.AsDateTime("MOMENT"), DateTime{});
  }
  // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees an Error
  // leave the block.
  EXPECT_THROW(
      {
        try {
          query.AsString("NOSUCH");
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "Field 'NOSUCH' not found");
          throw;
        }
      },
      Error);
}

TEST_P(QueryTest, BindsParametersByTheirType) {
  Database().Run(R"sql(
    create table BOUND (ID integer not null primary key, WHOLE integer, AMOUNT double precision,
      FREE varchar(30), MOMENT date, FLAG char(1), YESNO boolean, MEMO blob sub_type 1);
    insert into BOUND (ID, WHOLE, FREE) values (1, 5, 'x');
  )sql");
  struct Case {
    const char* column;
    Value value;
    const char* stored;  // AsString afterwards; nullptr: null
  };
  // All cases update the same row 1 in order, so a column keeps the previous case's value until a
  // later case assigns it. For example, WHOLE is null after the third case.
  const Case cases[] = {
      {"WHOLE", std::int64_t{42}, "42"},
      {"WHOLE", std::string("17"), "17"},  // the engine converts text as it would a literal
      {"WHOLE", Value{}, nullptr},
      {"AMOUNT", 2.25, "2.25"},
      {"AMOUNT", std::int64_t{3}, "3"},
      {"AMOUNT", std::int64_t{5'000'000'000}, "5000000000"},  // wider than 32 bits
      {"FREE", std::string("Улаанбаатар хот"), "Улаанбаатар хот"},
      {"FREE", std::string(""), ""},
      {"FREE", std::int64_t{5}, "5"},
      {"MOMENT", DateTime{2023, 12, 31, 23, 59, 58, 120}, "2023/12/31 23:59:58.120"},
      {"MOMENT", std::string("2024-01-02 03:04:05"), "2024/01/02 03:04:05"},
      {"FLAG", false, "F"},  // a one-character text column takes a Boolean as T/F
      {"FLAG", true, "T"},
      {"YESNO", false, "False"},
      {"MEMO", std::string("Тооллого: 1500 мөр"), "Тооллого: 1500 мөр"},
  };
  // One read query is reopened on every pass without Close. Each Open is expected to return the
  // row as the latest update left it.
  Query read(*connection, "select * from BOUND where ID = 1");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " <- " + ValueAsString(c.value));
    // A new write query per case, because the column name is part of the statement text and cannot
    // be bound.
    Query write(*connection, std::string("update BOUND set ") + c.column + " = :value where ID = :id");
    write.SetParam("value", c.value);
    write.SetInteger("id", 1);
    write.Execute();
    // ID 1 exists, so an update by that key affects exactly one row.
    EXPECT_EQ(write.RowsAffected(), 1u);
    read.Open();
    // A nullptr in stored means the column must read as null, and AsString must then give empty
    // text.
    EXPECT_EQ(read.IsNull(c.column), c.stored == nullptr);
    EXPECT_EQ(read.AsString(c.column), c.stored ? c.stored : "");
  }
}

TEST_P(QueryTest, NamesParametersOutsideLiteralsAndComments) {
  Query query(*connection,
              "select ID, ':id' as LIT from SAMPLE /* :x */ where ID = :id or ID - 1 = :ID -- :y\n"
              "order by ID");
  // Setting "Id" binds both places, because parameter names match without regard to case.
  query.SetInteger("Id", 1);
  query.Open();
  // With id 1 the condition is ID = 1 or ID - 1 = 1, which matches IDs 1 and 2. Two rows also show
  // that the line comment ended at the newline and order by still applied.
  ASSERT_EQ(query.RecordCount(), 2u);  // one name, two places
  EXPECT_EQ(query.AsString("LIT"), ":id");
  query.Next();
  EXPECT_EQ(query.AsInteger("ID"), 2);
  query.Next();
  EXPECT_TRUE(query.Eof());
  // Names that appear only inside comments were never registered, so setting them throws "not
  // found".
  for (const char* name : {"x", "y"}) {
    try {
      query.SetInteger(name, 1);
      ADD_FAILURE() << name;
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), "Parameter '" + std::string(name) + "' not found");
    }
  }
}

TEST_P(QueryTest, TextRoundTripsInBothCharacterSets) {
  Database().Run("create table WORDS (ID integer not null primary key, WORD varchar(20))");
  // The column is varchar(20) and the word is 20 bytes long, so the text only fits if the column
  // length is counted in characters.
  const std::string word = "Өвөрхангай";  // 10 characters, 20 bytes
  int id = 0;
  // As the settings give them: "UTF8" for the XE4 edition, "unicode_fss" otherwise.
  for (const char* charset : {"UTF8", "unicode_fss"}) {
    SCOPED_TRACE(charset);
    // The writer's character set comes from the settings, and id goes 1 then 2, one row per
    // writer.
    Connection writer(Database().Settings(charset));
    Query insert(writer, "insert into WORDS values (:id, :word)");
    insert.SetInteger("id", ++id);
    insert.SetString("word", word);
    insert.Execute();
    // Each row is read back under both character sets, the second one spelled in capitals, so
    // three spellings of the names are exercised.
    for (const char* readerCharset : {"UTF8", "UNICODE_FSS"}) {
      Connection reader(Database().Settings(readerCharset));
      Query select(reader, "select WORD from WORDS where ID = :id");
      select.SetInteger("id", id);
      select.Open();
      EXPECT_EQ(select.AsString("word"), word);
    }
  }
}

TEST_P(QueryTest, CommitsEachChangeUnlessAScopeIsActive) {
  Database().Run("create table NOTES (ID integer not null primary key, TEXT_ varchar(10))");
  Connection other(Database().Settings());
  // The count runs on a second connection, so it sees only changes that were committed.
  Query count(other, "select count(*) as N from NOTES");
  auto rows = [&] {
    count.Open();
    return count.AsInteger("N");
  };
  Query insert(*connection, "insert into NOTES values (:id, 'x')");

  insert.SetInteger("id", 1);
  insert.Execute();
  EXPECT_EQ(rows(), 1);  // visible elsewhere at once

  {
    // While the scope lives, statements on this connection join its transaction instead of
    // committing one by one.
    TransactionScope scope(*connection);
    insert.SetInteger("id", 2);
    insert.Execute();
    Query own(*connection, "select count(*) as N from NOTES");
    own.Open();
    EXPECT_EQ(own.AsInteger("N"), 2);  // the scope reads its own changes
    // The other connection still counts 1, because the scope has not committed.
    EXPECT_EQ(rows(), 1);
  }  // not committed: rolled back
  // The scope was destroyed without Commit, so ID 2 is gone.
  EXPECT_EQ(rows(), 1);

  {
    TransactionScope scope(*connection);
    insert.SetInteger("id", 3);
    insert.Execute();
    // A second scope on a connection that already has an active one throws.
    EXPECT_THROW(TransactionScope second(*connection), Error);
    scope.Commit();
  }
  // Two rows remain, IDs 1 and 3. ID 2 was rolled back.
  EXPECT_EQ(rows(), 2);
}

TEST_P(QueryTest, ErrorsCarryTheServersMessage) {
  Query query(*connection, "select * from NO_SUCH_TABLE");
  try {
    query.Open();
    FAIL();
  } catch (const Error& e) {
    // The server's own text, with its line break and leading dash, must appear somewhere in the
    // message.
    EXPECT_NE(std::string(e.what()).find("Table unknown\n-NO_SUCH_TABLE"), std::string::npos)
        << e.what();
    // An SQL error is not reported as a lost connection.
    EXPECT_FALSE(e.ConnectionLost());
  }
  // After the failed Open, the same connection must stay open and able to run the next query.
  EXPECT_TRUE(connection->IsOpen());
  Query fine(*connection, "select count(*) as N from SAMPLE");
  fine.Open();
  EXPECT_EQ(fine.AsInteger("N"), 2);
}

TEST_P(QueryTest, PreparesEachTextOncePerConnection) {
  const std::string text = "select ID from SAMPLE where ID = :id";
  for (int round = 0; round < 3; ++round) {
    // Three separate Query objects share one statement text on the same connection.
    Query query(*connection, text);  // a new query each time, as a new request would make
    query.SetInteger("id", 1);
    query.Open();
    EXPECT_EQ(query.AsInteger("ID"), 1);
  }
  // MON$STATEMENTS lists the statements of this attachment. This query's own text differs, so it
  // does not match.
  Query prepared(*connection,
                 "select count(*) as N from MON$STATEMENTS "
                 "where MON$ATTACHMENT_ID = CURRENT_CONNECTION and MON$SQL_TEXT = :text");
  // The stored text has ? where :id was written, so named parameters are rewritten before
  // preparing. A count of 1 means the three queries shared one prepared statement.
  prepared.SetString("text", "select ID from SAMPLE where ID = ?");
  prepared.Open();
  EXPECT_EQ(prepared.AsInteger("N"), 1);
}

TEST_P(QueryTest, SelectsFromAProcedureThatWrites) {
  Database().Run(R"sql(
    create table VISITS (N integer);
    set term ^ ;
    create procedure VISIT returns (TOTAL integer) as
    begin
      insert into VISITS values (1);
      select count(*) from VISITS into :TOTAL;
      suspend;
    end^
    set term ; ^
  )sql");
  Query query(*connection, "select TOTAL from VISIT");
  query.Open();
  // VISIT inserts a row before counting, so on a fresh VISITS table the first call returns 1.
  EXPECT_EQ(query.AsInteger("TOTAL"), 1);
  query.Open();
  // The second Open must see the first call's insert.
  EXPECT_EQ(query.AsInteger("TOTAL"), 2);  // the first visit was committed
}

INSTANTIATE_TEST_SUITE_P(Servers, QueryTest,
                         ::testing::Values(DatabaseServer::Embedded, DatabaseServer::Remote),
                         [](const auto& info) { return test::ServerName(info.param); });

}  // namespace
}  // namespace kivo::db
