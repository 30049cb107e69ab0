// The test and demo databases: the balance procedure in both forms, the id procedures, the demo
// data, and the SQL files as isql runs them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "database/connection.h"
#include "database/error.h"
#include "database/query.h"
#include "database/schema.h"
#include "database/stored_proc.h"
#include "database/transaction_scope.h"
#include "support/test_database.h"

namespace kivo::db {
namespace {

using test::TestDatabase;

// The SQL must name its count column N.
std::int64_t Count(Connection& connection, const std::string& sql) {
  Query query(connection, sql);
  query.Open();
  return query.AsInteger("N");
}

// Item 1 has one balance row, item 2 none, item 3 two price lots, item 4 a row valid only from
// 2024-06-01, item 5 a row per serial besides its own.
constexpr const char* kBalances = R"sql(
  insert into ITEM (ITEM_ID, DESCRIPTION, ASSET_ACC) values (1, 'one row', 'A');
  insert into ITEM (ITEM_ID, DESCRIPTION, ASSET_ACC) values (2, 'no row', 'A');
  insert into ITEM (ITEM_ID, DESCRIPTION, ASSET_ACC) values (3, 'two rows', 'A');
  insert into ITEM (ITEM_ID, DESCRIPTION, ASSET_ACC) values (4, 'later row', 'A');
  insert into ITEM (ITEM_ID, DESCRIPTION, ASSET_ACC) values (5, 'serials', 'A');
  insert into ITEM_SERIAL values (51, 5, 'SN-51');
  insert into ITEM_SERIAL values (52, 5, 'SN-52');
  insert into ITEMPRICEBAL_ROWS values (1, 1, null, null, 10, 1500);
  insert into ITEMPRICEBAL_ROWS values (2, 3, null, null, 4, 100);
  insert into ITEMPRICEBAL_ROWS values (3, 3, null, null, 6, 120);
  insert into ITEMPRICEBAL_ROWS values (4, 4, null, '2024-06-01', 7, 70);
  insert into ITEMPRICEBAL_ROWS values (5, 5, null, null, 3, 900);
  insert into ITEMPRICEBAL_ROWS values (6, 5, 51, null, 1, 950);
  insert into ITEMPRICEBAL_ROWS values (7, 5, 52, null, 2, 960);
)sql";

// Each case builds its own database with one of the two forms of the balance procedure.
class BalanceProcedureTest : public ::testing::TestWithParam<BalanceProcedure> {};

TEST_P(BalanceProcedureTest, ReturnsNoneOneOrSeveralRowsPerItemAndSerial) {
  TestDatabase database(test::TestDatabaseOptions{.balance = GetParam()});
  database.Run(kBalances);
  Connection connection(database.Settings());
  // The five-input form takes one more trailing argument, which is passed as null.
  std::string extra = GetParam() == BalanceProcedure::FiveInputs ? ", null" : "";

  // The shape of the stock balance service's queries: every item listed, with or without rows.
  std::string itemLevel =
      "select i.ITEM_ID, 0 as SERIAL_ID, b.C2QTY, b.PRICE from ITEM i "
      "left join CALC_ITEMPRICEBAL(i.ITEM_ID, null, :moment, null" + extra + ") b on 1 = 1 "
      "where i.ASSET_ACC = :acc order by i.ITEM_ID, b.PRICE";
  // Items without serials get a null SERIAL_ID from the left join, and a null serial reads as
  // empty text. That gives entries such as "1/:" below.
  std::string serialLevel =
      "select i.ITEM_ID, s.SERIAL_ID, b.C2QTY, b.PRICE from ITEM i "
      "left join ITEM_SERIAL s on s.ITEM_IDENT = i.ITEM_ID "
      "left join CALC_ITEMPRICEBAL(i.ITEM_ID, null, :moment, s.SERIAL_ID" + extra + ") b on 1 = 1 "
      "where i.ASSET_ACC = :acc order by i.ITEM_ID, s.SERIAL_ID, b.PRICE";
  struct Case {
    const char* name;
    std::string sql;
    DateTime moment;
    std::string rows;  // ITEM_ID/SERIAL_ID:C2QTY@PRICE, null as -
  };
  // Item 4's row counts from 2024-06-01 on, so it shows "4/0:-" one second before June and
  // "4/0:7@70" at midnight. At item level, item 5 with a null serial returns only its own row,
  // 3@900. At serial level each serial returns only its own row. Item 3's two lots are ordered by
  // price, so 4@100 comes before 6@120.
  const Case cases[] = {
      {"item level, before June", itemLevel, {2024, 5, 31, 23, 59, 59, 0},
       "1/0:10@1500 2/0:- 3/0:4@100 3/0:6@120 4/0:- 5/0:3@900"},
      {"item level, in June", itemLevel, {2024, 6, 1, 0, 0, 0, 0},
       "1/0:10@1500 2/0:- 3/0:4@100 3/0:6@120 4/0:7@70 5/0:3@900"},
      {"serial level", serialLevel, {2024, 6, 1, 0, 0, 0, 0},
       "1/:10@1500 2/:- 3/:4@100 3/:6@120 4/:7@70 5/51:1@950 5/52:2@960"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Query query(connection, c.sql);
    query.SetDateTime("moment", c.moment);
    query.SetString("acc", "A");
    query.Open();
    std::string rows;
    // Each row adds "item/serial:qty@price", or "-" when C2QTY is null, which happens when the
    // left join found no balance row.
    for (; !query.Eof(); query.Next()) {
      if (!rows.empty()) rows += " ";
      rows += query.AsString("ITEM_ID") + "/" + query.AsString("SERIAL_ID") + ":";
      rows += query.IsNull("C2QTY") ? "-" : query.AsString("C2QTY") + "@" + query.AsString("PRICE");
    }
    EXPECT_EQ(rows, c.rows);
  }

  // The other form's argument list does not fit.
  std::string wrong = GetParam() == BalanceProcedure::FiveInputs ? "" : ", null";
  // Calling with the other form's number of arguments must fail when the statement opens.
  Query mismatch(connection, "select C2QTY from CALC_ITEMPRICEBAL(1, null, 'NOW', null" + wrong + ")");
  EXPECT_THROW(mismatch.Open(), Error);
}

INSTANTIATE_TEST_SUITE_P(Forms, BalanceProcedureTest,
                         ::testing::Values(BalanceProcedure::FourInputs,
                                           BalanceProcedure::FiveInputs),
                         [](const auto& info) {
                           return info.param == BalanceProcedure::FiveInputs ? "five_inputs"
                                                                             : "four_inputs";
                         });

// Ids 1 to 5 in order, the fourth taken inside a scope that was rolled back. The fifth call still
// returns 5, so a rollback never returns an id for reuse.
TEST(IdProcedureTest, HandOutFreshIdsThatRollbacksNeverGiveBack) {
  TestDatabase database;
  Connection connection(database.Settings());
  StoredProc detail(connection);
  detail.SetProcedureName("SP_GEN_INV_STOCKDETAIL_ID");
  StoredProc stocktake(connection);
  // The name is given in lowercase and still resolves.
  stocktake.SetProcedureName("sp_gen_inv_stocktake_id");

  std::vector<std::int64_t> ids;
  for (int i = 0; i < 3; ++i) {
    detail.Execute();
    ids.push_back(detail.Param0());
  }
  {
    TransactionScope scope(connection);
    detail.Execute();
    ids.push_back(detail.Param0());
  }  // rolled back
  detail.Execute();
  ids.push_back(detail.Param0());
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3, 4, 5}));

  stocktake.Execute();
  // The stock-take procedure starts at 1, after five detail ids, so it does not share the detail
  // counter.
  EXPECT_EQ(stocktake.Param0(), 1);  // a sequence of its own
  // A name holding a semicolon and spaces is refused when it is set, before anything runs.
  EXPECT_THROW(stocktake.SetProcedureName("X; drop table ITEM"), Error);
}

struct DemoCounts {
  std::int64_t items, names, serials, activeBarcodes, retiredBarcodes, vendors, users;
  std::int64_t ordersYesterday, ordersToday, rated, unrated;
  std::int64_t paymentStates;
};

// Each field is one count(*) query. The expected values in the tests below are lower bounds or
// exact counts of the demo data.
DemoCounts CountDemo(Connection& connection) {
  // Value-initialised, so every count starts at zero.
  DemoCounts c{};
  c.items = Count(connection, "select count(*) as N from ITEM where ASSET_ACC is not null");
  c.names = Count(connection, "select count(*) as N from ITEMNAMES");
  c.serials = Count(connection, "select count(*) as N from ITEM_SERIAL");
  // The sign of BARCODES_ID splits active barcodes (positive) from retired ones (zero or below).
  c.activeBarcodes = Count(connection, "select count(*) as N from BARCODES where BARCODES_ID > 0");
  c.retiredBarcodes = Count(connection, "select count(*) as N from BARCODES where BARCODES_ID <= 0");
  c.vendors = Count(connection, "select count(*) as N from CUSTOMER where ISFRIEGHT = 'yes'");
  c.users = Count(connection, "select count(*) as N from SECURITY");
  // 'YESTERDAY' and 'TODAY' are date literals that the server evaluates, so both counts are
  // relative to the day the test runs.
  c.ordersYesterday = Count(connection,
                            "select count(*) as N from ORDERS where ODATE >= 'YESTERDAY' and "
                            "ODATE < 'TODAY'");
  c.ordersToday = Count(connection, "select count(*) as N from ORDERS where ODATE >= 'TODAY'");
  c.rated = Count(connection, "select count(*) as N from TRANSAC where DEGREE = 1 and MASS > 0");
  c.unrated = Count(connection,
                    "select count(*) as N from TRANSAC where DEGREE = 1 and coalesce(MASS, 0) = 0");
  // count(distinct) skips nulls, so coalesce turns null into '-' and null counts as the fifth
  // state.
  c.paymentStates = Count(connection,
                          "select count(distinct coalesce(PAYMENT_STATUS, '-')) as N from QPAY_PAYMENT");
  return c;
}

TEST(DemoDataTest, LoadsAShopsWorthOfData) {
  TestDatabase database;
  Connection connection(database.Settings());
  LoadDemoData(connection);
  DemoCounts c = CountDemo(connection);
  EXPECT_GE(c.items, 2000);
  EXPECT_EQ(c.names, 1500);
  EXPECT_GT(c.serials, 300);
  // At least two active barcodes per item name.
  EXPECT_GE(c.activeBarcodes, 2 * c.names);
  EXPECT_GT(c.retiredBarcodes, 0);
  EXPECT_GE(c.vendors, 5);
  EXPECT_GE(c.users, 2);
  EXPECT_GT(c.ordersYesterday, 0);
  EXPECT_GT(c.ordersToday, 0);
  EXPECT_GT(c.rated, 0);
  EXPECT_GT(c.unrated, 0);
  EXPECT_EQ(c.paymentStates, 5);  // NEW, CHECK, CANCELED, PENDING, null

  // Mongolian text arrives whole; CHAR names lose their padding.
  Query employee(connection, "select NAME from EMPLOYEE where EMPLOYEE_ID = 4");
  employee.Open();
  // The expected name has no trailing blanks.
  EXPECT_EQ(employee.AsString("NAME"), "Төмөрбаатар");
}

// The SQL files are meant for isql as well (scripts/run may build the demo database with it).
TEST(DemoDataTest, IsqlBuildsTheSameDatabase) {
  // isql-fb is looked up through the shell, and the test is skipped when it is not on the path.
  if (std::system("command -v isql-fb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no isql-fb";
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  // KIVO_SOURCE_DIR takes precedence. Without it, the schema folder is found relative to this
  // source file's compile-time path.
  std::filesystem::path schema = source ? std::filesystem::path(source) / "src/database/schema"
                                        : std::filesystem::path(__FILE__).parent_path() /
                                              "../../src/database/schema";
  // The database starts without a schema, so these scripts alone must create every object.
  TestDatabase database(test::TestDatabaseOptions{.withSchema = false});
  // The order matters: tables first, then the balance procedure, then the demo rows that use them.
  for (const char* file : {"kivo_schema.sql", "calc_itempricebal.sql", "demo_data.sql"}) {
    SCOPED_TRACE(file);
    // -bail stops at the first failing statement and -ch UTF8 sets the connection's character set.
    // Stderr is merged into the pipe so that any error text fails the empty-output check.
    std::string command = "isql-fb -q -bail -ch UTF8 -user SYSDBA -i '" +
                          (schema / file).string() + "' '" + database.DataPath() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[1024];
    while (std::size_t length = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, length);
    // A non-zero exit status fails the case and prints everything isql wrote.
    EXPECT_EQ(pclose(pipe), 0) << output;
    // With -q a clean run prints nothing, so any output counts as a failure.
    EXPECT_EQ(output, "");
  }
  Connection connection(database.Settings());
  DemoCounts viaIsql = CountDemo(connection);
  // The isql-built database must hold the same 1500 names and 5 payment states as the database
  // LoadDemoData built.
  EXPECT_EQ(viaIsql.names, 1500);
  EXPECT_EQ(viaIsql.paymentStates, 5);
}

}  // namespace
}  // namespace kivo::db
