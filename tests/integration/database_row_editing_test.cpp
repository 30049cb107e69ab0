// Editing rows through a one-table query: what Post sends, and its three error texts. Embedded
// and on the loopback server.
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

// The fields of a payment row as the QPay services declare them.
const std::vector<FieldDeclaration> kPaymentFields = {
    {"ID", FieldType::Integer},
    {"ORDER_IDENT", FieldType::Integer},
    {"INVOICENO", FieldType::WideString},
    {"INVOICE_DESCRIPTION", FieldType::WideString},
    {"SENDER_BRANCH_CODE", FieldType::WideString},
    {"AMOUNT", FieldType::Float},
    {"CALLBACK_URL", FieldType::WideString},
    {"PAYMENT_STATUS", FieldType::WideString},
    {"INVOICEID", FieldType::WideString},
};

// Same per-server sharing as the query tests. QPAY_NO_INVOICEID lacks INVOICEID, QPAY_TEXT_AMOUNT
// stores AMOUNT as text, and TWINS has no key, so IDs can repeat. Rows inserted by one test stay
// for the rest of the suite.
class RowEditingTest : public ::testing::TestWithParam<DatabaseServer> {
 protected:
  static void TearDownTestSuite() { databases.clear(); }

  void SetUp() override {
    if (GetParam() == DatabaseServer::Remote && !test::RemoteServerConfigured())
      GTEST_SKIP() << "no loopback Firebird server (scripts/firebird-server)";
    auto& database = databases[GetParam()];
    if (!database) {
      database = std::make_unique<TestDatabase>(test::TestDatabaseOptions{.server = GetParam()});
      database->Run(R"sql(
        create table QPAY_NO_INVOICEID (ID integer not null, ORDER_IDENT integer,
          INVOICENO varchar(50), INVOICE_DESCRIPTION varchar(80), SENDER_BRANCH_CODE varchar(15),
          AMOUNT double precision, CALLBACK_URL varchar(200), PAYMENT_STATUS varchar(10));
        create table QPAY_TEXT_AMOUNT (ID integer not null, ORDER_IDENT integer,
          INVOICENO varchar(50), INVOICE_DESCRIPTION varchar(80), SENDER_BRANCH_CODE varchar(15),
          AMOUNT varchar(20), CALLBACK_URL varchar(200), PAYMENT_STATUS varchar(10),
          INVOICEID varchar(50));
        create table TWINS (ID integer, STATUS varchar(10));
      )sql");
    }
    connection = std::make_unique<Connection>(database->Settings());
  }

  TestDatabase& Database() { return *databases[GetParam()]; }

  // The payment query of the QPay services for `invoice`, open.
  std::unique_ptr<Query> OpenPayments(const std::string& invoice,
                                      const std::string& table = "QPAY_PAYMENT") {
    // Opens with the given table's name, so OpenChecksTheDeclaredFields can point the same query
    // at the mismatched tables.
    auto query = std::make_unique<Query>(*connection, "select * from " + table + "\n"
                                                      "where (invoiceno = :invoiceno)");
    // Post uses the key field to build its WHERE clause when it updates.
    query->SetKeyField("ID");
    // The declared fields are checked against the result's columns when Open runs, and a mismatch
    // throws there.
    query->DeclareFields(kPaymentFields);
    query->SetString("invoiceno", invoice);
    query->Open();
    return query;
  }

  static inline std::map<DatabaseServer, std::unique_ptr<TestDatabase>> databases;
  std::unique_ptr<Connection> connection;
};

TEST_P(RowEditingTest, EditOnAnEmptyResultInsertsOnlyTheAssignedColumns) {
  auto payments = OpenPayments("INV-NEW");
  // INV-NEW has no row yet. Reading a field on the empty result gives 0 instead of throwing.
  ASSERT_EQ(payments->AsInteger("ID"), 0);  // an empty result reads as 0
  // Edit on an empty result makes Post insert a row instead of updating one.
  payments->Edit();
  StoredProc newId(*connection);
  newId.SetProcedureName("SP_GEN_INV_STOCKDETAIL_ID");
  newId.Execute();
  // Param0 holds the procedure's first output, here the next id.
  std::int64_t id = newId.Param0();
  ASSERT_GT(id, 0);
  // Only the five assigned columns go into the INSERT, so CALLBACK_URL, which is never set, stays
  // null.
  payments->SetField("ID", id);
  payments->SetField("ORDER_IDENT", std::int64_t{-1});
  payments->SetField("INVOICENO", std::string("INV-NEW"));
  payments->SetField("AMOUNT", 0.0);
  payments->SetField("PAYMENT_STATUS", std::string("CHECK"));
  payments->Post();
  // After Post the query shows the inserted row as its current row, with the values just assigned.
  EXPECT_EQ(payments->AsInteger("ID"), id);  // the new row is the current one
  EXPECT_EQ(payments->AsString("PAYMENT_STATUS"), "CHECK");

  // A separate query reads the row back from the database, not from the editing query's buffer.
  auto stored = OpenPayments("INV-NEW");
  ASSERT_EQ(stored->RecordCount(), 1u);
  EXPECT_EQ(stored->AsInteger("ID"), id);
  EXPECT_EQ(stored->AsInteger("ORDER_IDENT"), -1);
  EXPECT_TRUE(stored->IsNull("CALLBACK_URL"));

  // A column left out of the INSERT takes its default; a column sent as null would not.
  Query stocktake(*connection, "select * from INV_STOCKTAKE");
  // STOCKTAKE_ID is the key for this table, so Post can find the row it inserts.
  stocktake.SetKeyField("STOCKTAKE_ID");
  stocktake.Open();
  // Insert starts a new row explicitly, even though the result may already hold rows.
  stocktake.Insert();
  stocktake.SetField("STOCKTAKE_ID", std::int64_t{77});
  // A Boolean written to a one-character text column is stored as T or F.
  stocktake.SetField("SENT", false);
  stocktake.Post();
  Query check(*connection, "select SENT, CLOSED, DESCRIPTION from INV_STOCKTAKE where STOCKTAKE_ID = 77");
  check.Open();
  // SENT was assigned false and reads back "F".
  EXPECT_EQ(check.AsString("SENT"), "F");
  // CLOSED was never assigned, so it was left out of the INSERT and took its column default, "F".
  EXPECT_EQ(check.AsString("CLOSED"), "F");
  // DESCRIPTION was also left out; with no default it is null.
  EXPECT_TRUE(check.IsNull("DESCRIPTION"));
}

TEST_P(RowEditingTest, PostUpdatesOnlyTheChangedColumnsByKey) {
  Database().Run(
      "insert into QPAY_PAYMENT (ID, ORDER_IDENT, INVOICENO, AMOUNT, PAYMENT_STATUS) "
      "values (501, 12, 'INV-501', 100, 'NEW')");
  // The row is read while AMOUNT is still 100, before the other update below.
  auto payments = OpenPayments("INV-501");
  // Someone else changes the amount after we read the row: our post must not undo it.
  Database().Run("update QPAY_PAYMENT set AMOUNT = 250 where ID = 501");
  payments->Edit();
  payments->SetField("PAYMENT_STATUS", std::string("CANCELED"));
  // Only PAYMENT_STATUS changed, so the UPDATE sets that one column where ID = 501. The AMOUNT of
  // 250 written in between survives.
  payments->Post();
  // RowsAffected after Post counts the rows that the UPDATE changed.
  EXPECT_EQ(payments->RowsAffected(), 1u);
  EXPECT_EQ(payments->AsString("PAYMENT_STATUS"), "CANCELED");

  auto stored = OpenPayments("INV-501");
  EXPECT_EQ(stored->AsString("PAYMENT_STATUS"), "CANCELED");
  EXPECT_EQ(stored->AsFloat("AMOUNT"), 250.0);
  EXPECT_EQ(stored->AsInteger("ORDER_IDENT"), 12);
}

TEST_P(RowEditingTest, PostFailsUnlessExactlyOneRowIsUpdated) {
  Database().Run(R"sql(
    insert into QPAY_PAYMENT (ID, INVOICENO, AMOUNT, PAYMENT_STATUS) values (601, 'INV-601', 1, 'NEW');
    insert into TWINS values (1, 'NEW');
    insert into TWINS values (1, 'NEW');
  )sql");
  // Both blocks run twice, once in auto-commit and once inside a transaction scope, and must give
  // the same messages and outcome.
  for (bool inScope : {false, true}) {
    SCOPED_TRACE(inScope ? "in a scope" : "auto-commit");
    {
      // The row went away after we read it.
      auto payments = OpenPayments("INV-601");
      // The delete goes through another connection after the read, so the key no longer matches
      // any row.
      Database().Run("delete from QPAY_PAYMENT where ID = 601");
      std::unique_ptr<TransactionScope> scope;
      if (inScope) scope = std::make_unique<TransactionScope>(*connection);
      payments->Edit();
      payments->SetField("PAYMENT_STATUS", std::string("CHECK"));
      try {
        payments->Post();
        ADD_FAILURE();
      } catch (const Error& e) {
        // The message gives the number of rows the UPDATE matched, here 0.
        EXPECT_STREQ(e.what(), "Update failed. Found 0 records");
      }
      // A failed Post leaves the query in edit mode with its change still pending.
      EXPECT_TRUE(payments->IsEditing());  // the change is kept until Cancel or Close
      // The scope is committed even though Post failed, so any change Post had made would become
      // visible.
      if (scope) scope->Commit();
      // The row is put back so the second pass finds ID 601 again.
      Database().Run(
          "insert into QPAY_PAYMENT (ID, INVOICENO, AMOUNT, PAYMENT_STATUS) "
          "values (601, 'INV-601', 1, 'NEW')");
    }
    {
      // Two rows carry the key: neither may change.
      Query twins(*connection, "select * from TWINS");
      // ID is not unique in TWINS, so an update by key matches both rows.
      twins.SetKeyField("ID");
      twins.Open();
      std::unique_ptr<TransactionScope> scope;
      if (inScope) scope = std::make_unique<TransactionScope>(*connection);
      twins.Edit();
      twins.SetField("STATUS", std::string("CHECK"));
      try {
        twins.Post();
        ADD_FAILURE();
      } catch (const Error& e) {
        // The same message reports 2 when more than one row matches.
        EXPECT_STREQ(e.what(), "Update failed. Found 2 records");
      }
      if (scope) scope->Commit();
      Query changed(*connection, "select count(*) as N from TWINS where STATUS <> 'NEW'");
      changed.Open();
      // Zero changed rows, even after the scope commits, means the failed Post left no update
      // behind in either mode.
      EXPECT_EQ(changed.AsInteger("N"), 0);
    }
  }
}

TEST_P(RowEditingTest, OpenChecksTheDeclaredFields) {
  struct Case {
    const char* table;
    const char* message;
  };
  // A null message marks the table whose columns match the declaration, so Open must succeed.
  const Case cases[] = {
      {"QPAY_NO_INVOICEID", "Field 'INVOICEID' not found"},
      {"QPAY_TEXT_AMOUNT", "Type mismatch for field 'AMOUNT', expecting: Float actual: WideString"},
      {"QPAY_PAYMENT", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    try {
      // Invoice "X" matches no rows. The fields are still checked, because the first two tables
      // are empty yet Open throws.
      OpenPayments("X", c.table);
      // Getting here when a message was expected fails the case.
      EXPECT_EQ(c.message, nullptr);
    } catch (const Error& e) {
      // An error on a table that should pass stops the test and prints the message.
      ASSERT_NE(c.message, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, RowEditingTest,
                         ::testing::Values(DatabaseServer::Embedded, DatabaseServer::Remote),
                         [](const auto& info) { return test::ServerName(info.param); });

}  // namespace
}  // namespace kivo::db
