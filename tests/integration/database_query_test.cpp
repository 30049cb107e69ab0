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

class QueryTest : public ::testing::TestWithParam<DatabaseServer> {
 protected:
  static void TearDownTestSuite() { databases.clear(); }

  void SetUp() override {
    if (GetParam() == DatabaseServer::Remote && !test::RemoteServerConfigured())
      GTEST_SKIP() << "no loopback Firebird server (scripts/firebird-server)";
    auto& database = databases[GetParam()];
    if (!database) {
      database = std::make_unique<TestDatabase>(test::TestDatabaseOptions{.server = GetParam()});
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
    connection = std::make_unique<Connection>(database->Settings());
  }

  TestDatabase& Database() { return *databases[GetParam()]; }

  static inline std::map<DatabaseServer, std::unique_ptr<TestDatabase>> databases;
  std::unique_ptr<Connection> connection;
};

TEST_P(QueryTest, ReadsFieldsWithTheNullAndCharRules) {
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
  ASSERT_FALSE(query.Eof());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(query.AsString(c.field), c.text);
    EXPECT_FALSE(query.IsNull(c.field));
    if (c.integer != 0) {
      EXPECT_EQ(query.AsInteger(c.field), c.integer);
    }
    if (c.number != 0) {
      EXPECT_DOUBLE_EQ(query.AsFloat(c.field), c.number);
    }
  }
  EXPECT_EQ(query.AsDateTime("moment"), (DateTime{2024, 3, 5, 14, 30, 15, 0}));

  // A row of nulls, and a result without rows, read the same way.
  for (int id : {2, 3}) {
    SCOPED_TRACE(id);
    query.Close();
    query.SetInteger("id", id);
    query.Open();
    EXPECT_EQ(query.Eof(), id == 3);
    EXPECT_EQ(query.IsEmpty(), id == 3);
    for (const Case& c : cases) {
      EXPECT_EQ(query.AsString(c.field), "");
      EXPECT_EQ(query.AsInteger(c.field), 0);
      EXPECT_EQ(query.AsFloat(c.field), 0.0);
      EXPECT_TRUE(query.IsNull(c.field));
    }
    EXPECT_EQ(query.AsDateTime("MOMENT"), DateTime{});
  }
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

INSTANTIATE_TEST_SUITE_P(Servers, QueryTest,
                         ::testing::Values(DatabaseServer::Embedded, DatabaseServer::Remote),
                         [](const auto& info) { return test::ServerName(info.param); });

}  // namespace
}  // namespace kivo::db
