// One statement executed for up to 1000 rows of parameters per call, as the stock-take upload
// stores its lines: embedded and on the loopback server.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "database/array_execution.h"
#include "database/connection.h"
#include "database/error.h"
#include "database/query.h"
#include "database/transaction_scope.h"
#include "support/test_database.h"

namespace kivo::db {
namespace {

using test::DatabaseServer;
using test::TestDatabase;

// Named parameters that each batch row fills by name; the comment and procedure variants in the
// test reuse these names.
constexpr const char* kInsertDetail =
    "insert into INV_STOCKDETAIL (STOCKTAKE_IDENT, BARCODE, QUANTITY, DESCRIPTION, DETAILD_ID,\n"
    "                             ITEM_IDENT,  SERIAL_IDENT, CURRENT_QTY)\n"
    "values (:STOCKTAKE_IDENT, :BARCODE, :QUANTITY, :DESCRIPTION, :DETAILD_ID, :ITEM_IDENT,\n"
    "        :SERIAL_IDENT, :CURRENT_QTY)";

// Runs on the embedded and the loopback server. One TestDatabase per server is kept in the static
// map across tests and dropped when the suite ends, while each test gets a fresh Connection.
class BatchTest : public ::testing::TestWithParam<DatabaseServer> {
 protected:
  static void TearDownTestSuite() { databases.clear(); }

  void SetUp() override {
    if (GetParam() == DatabaseServer::Remote && !test::RemoteServerConfigured())
      GTEST_SKIP() << "no loopback Firebird server (scripts/firebird-server)";
    // Creates the server's database on first use only, so later tests reuse its schema.
    auto& database = databases[GetParam()];
    if (!database)
      database = std::make_unique<TestDatabase>(test::TestDatabaseOptions{.server = GetParam()});
    connection = std::make_unique<Connection>(database->Settings());
    // Empties the table so that counts from earlier tests do not leak into this one.
    Query(*connection, "delete from INV_STOCKDETAIL").Execute();
  }

  // Adds the detail line `id` of stock-take `stocktake` to `batch`.
  static void AddLine(ArrayExecution& batch, int stocktake, int id) {
    // Values are derived from id so totals can be recomputed: for id 10003, QUANTITY is 5001.5,
    // ITEM_IDENT is 12, and SERIAL_IDENT is 3, since 10003 is not a multiple of 3; every multiple
    // of 3 gets a null.
    batch.AddRow({{"STOCKTAKE_IDENT", std::int64_t{stocktake}},
                  {"BARCODE", std::string()},
                  {"QUANTITY", id * 0.5},
                  {"DESCRIPTION", std::string()},
                  {"DETAILD_ID", std::int64_t{id}},
                  {"ITEM_IDENT", std::int64_t{id % 97}},
                  {"SERIAL_IDENT", id % 3 == 0 ? Value{} : Value{std::int64_t{id % 5}}},
                  {"CURRENT_QTY", 1.0}});
  }

  // Count, sum of QUANTITY and nulls of SERIAL_IDENT of the lines of `stocktake`.
  std::tuple<std::int64_t, double, std::int64_t> Totals(int stocktake) {
    // The CASE sum counts the rows whose SERIAL_IDENT is null, since count on that column would
    // skip them.
    Query query(*connection,
                "select count(*) as N, sum(QUANTITY) as Q, "
                "sum(case when SERIAL_IDENT is null then 1 else 0 end) as NULLS "
                "from INV_STOCKDETAIL where STOCKTAKE_IDENT = :s");
    query.SetInteger("s", stocktake);
    query.Open();
    return {query.AsInteger("N"), query.AsFloat("Q"), query.AsInteger("NULLS")};
  }

  static inline std::map<DatabaseServer, std::unique_ptr<TestDatabase>> databases;
  std::unique_ptr<Connection> connection;
};

TEST_P(BatchTest, StoresEveryRowOfBatchesOf1000_1000And500) {
  // The same rows through statements that run as blocks and one that runs row by row.
  struct Case {
    const char* name;
    std::string sql;
  };
  const Case cases[] = {
      {"insert", kInsertDetail},
      {"insert ending in a comment", std::string(kInsertDetail) + " -- the line"},
      {"insert as a procedure call",
       "execute procedure ADD_LINE :STOCKTAKE_IDENT, :BARCODE, :QUANTITY, :DESCRIPTION, "
       ":DETAILD_ID, :ITEM_IDENT, :SERIAL_IDENT, :CURRENT_QTY"},
  };
  test::TestDatabase& database = *databases[GetParam()];
  database.Run(R"sql(
    set term ^ ;
    create procedure ADD_LINE (S integer, B varchar(30), Q double precision, D varchar(100),
      ID integer, I integer, SERIAL integer, C double precision) as
    begin
      insert into INV_STOCKDETAIL values (:ID, :S, :B, :Q, :D, :I, :SERIAL, :C);
    end^
    set term ; ^
  )sql");
  // Each case writes under its own stock-take number (1, 2, 3), so one case's totals never include
  // another's rows.
  int stocktake = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++stocktake;
    ArrayExecution batch(*connection, c.sql);
    std::vector<std::size_t> executed;
    for (int line = 1; line <= 2500; ++line) {
      AddLine(batch, stocktake, stocktake * 10000 + line);
      if (batch.Rows() == ArrayExecution::kMaxRows) {
        executed.push_back(batch.Rows());
        batch.Execute();
        EXPECT_EQ(batch.Rows(), 0u);
      }
    }
    executed.push_back(batch.Rows());
    batch.Execute();
    EXPECT_EQ(executed, (std::vector<std::size_t>{1000, 1000, 500}));

    auto [count, quantity, nulls] = Totals(stocktake);
    EXPECT_EQ(count, 2500);
    double expected = 0;
    for (int line = 1; line <= 2500; ++line) expected += (stocktake * 10000 + line) * 0.5;
    EXPECT_DOUBLE_EQ(quantity, expected);
    int expectedNulls = 0;
    // For stock-take 1, ids 10001 to 12500 hold 4166 - 3333 = 833 multiples of 3, hence 833 nulls.
    for (int line = 1; line <= 2500; ++line) expectedNulls += (stocktake * 10000 + line) % 3 == 0;
    EXPECT_EQ(nulls, expectedNulls);
  }
}

TEST_P(BatchTest, WideParametersStillStoreEveryRow) {
  // Blocks of many rows of these parameters are larger than the engine takes; the rows are stored
  // all the same, in smaller blocks or one by one.
  test::TestDatabase& database = *databases[GetParam()];
  // Two utf8 varchar(8000) columns make each row wide, so a block of 1000 such rows exceeds what
  // the engine takes at once.
  database.Run("recreate table WIDE_LINES (ID integer not null primary key, "
               "A varchar(8000) character set utf8, B varchar(8000) character set utf8);");
  ArrayExecution batch(*connection, "insert into WIDE_LINES (ID, A, B) values (:ID, :A, :B)");
  for (int round = 0; round < 2; ++round) {
    for (int line = 1; line <= 1000; ++line) {
      const int id = round * 1000 + line;
      batch.AddRow({{"ID", std::int64_t{id}},
                    {"A", std::string(static_cast<std::size_t>(id % 50), 'a')},
                    {"B", id % 7 == 0 ? Value{} : Value{std::string("\u0436-") + std::to_string(id)}}});
    }
    batch.Execute();
  }
  Query query(*connection, "select count(*) as N, sum(char_length(A)) as LA, count(B) as NB from WIDE_LINES");
  query.Open();
  std::int64_t lengths = 0;
  // A holds id % 50 characters, so the expected sum of lengths is computed the same way; B is null
  // for every seventh id.
  for (int id = 1; id <= 2000; ++id) lengths += id % 50;
  EXPECT_EQ(query.AsInteger("N"), 2000);
  EXPECT_EQ(query.AsInteger("LA"), lengths);
  // count(B) skips nulls: 2000 / 7 = 285 null rows, so 1715 remain.
  EXPECT_EQ(query.AsInteger("NB"), 2000 - 2000 / 7);
}

TEST_P(BatchTest, AFailingRowStoresNoneOfItsBatch) {
  ArrayExecution batch(*connection, kInsertDetail);
  for (int line = 1; line <= 1000; ++line) AddLine(batch, 7, line == 600 ? 1 : line);
  try {
    batch.Execute();
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("violation of PRIMARY or UNIQUE KEY constraint"),
              std::string::npos)
        << e.what();
  }
  // A failed Execute still empties the batch, and none of its 999 valid rows remain stored.
  EXPECT_EQ(batch.Rows(), 0u);
  EXPECT_EQ(std::get<0>(Totals(7)), 0);

  // The same object stays usable after the failure.
  for (int line = 1; line <= 10; ++line) AddLine(batch, 7, line);
  batch.Execute();
  EXPECT_EQ(std::get<0>(Totals(7)), 10);
}

TEST_P(BatchTest, JoinsAnActiveScope) {
  ArrayExecution batch(*connection, kInsertDetail);
  {
    // Execute runs inside the open scope's transaction: its rows are visible within the scope and
    // gone once the scope ends without Commit.
    TransactionScope scope(*connection);
    for (int line = 1; line <= 120; ++line) AddLine(batch, 8, line);
    batch.Execute();
    EXPECT_EQ(std::get<0>(Totals(8)), 120);
  }
  EXPECT_EQ(std::get<0>(Totals(8)), 0);
}

TEST_P(BatchTest, RefusesUnknownNamesAndRowsBeyond1000) {
  ArrayExecution batch(*connection, kInsertDetail);
  // A parameter name the statement does not have is refused.
  EXPECT_THROW(batch.AddRow({{"NO_SUCH", std::int64_t{1}}}), Error);
  for (int line = 1; line <= 1000; ++line) AddLine(batch, 9, line);
  // The 1001st row is refused and the 1000 already added are kept.
  EXPECT_THROW(AddLine(batch, 9, 1001), Error);
  EXPECT_EQ(batch.Rows(), 1000u);
}

// Test names take the server's name as their suffix.
INSTANTIATE_TEST_SUITE_P(Servers, BatchTest,
                         ::testing::Values(DatabaseServer::Embedded, DatabaseServer::Remote),
                         [](const auto& info) { return test::ServerName(info.param); });

}  // namespace
}  // namespace kivo::db
