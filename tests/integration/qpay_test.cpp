// QPay payment records through real HTTP against a real Firebird database: the notification, the
// status check and the cancellation from every starting state of a payment, their failures with
// the database out of reach or a payment table of the wrong shape, and the cancellation's Basic
// check.
#include "database/connection.h"
#include "database/query.h"
#include "request/documents/documents.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kivo {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::TestServer;
using test::TestServerOptions;

constexpr std::string_view kSuccess = R"({"success":true})";
constexpr std::string_view kNotAuthorized =
    R"({"success":false,"data":{"loggedIn":false,"userName":"","fullName":"","kivoVersion":"","message":"not Authorized"}})";
constexpr std::string_view kWaitReply = R"({"success":true,"payment_status":"WAIT"})";
constexpr std::string_view kCheckReply = R"({"success":true,"payment_status":"CHECK"})";

// What the invoice software writes in the rows it creates, and what a row made by a notification
// holds: its own five columns and the database's default for the rest.
constexpr std::int64_t kInvoiceOrder = 42;
constexpr double kInvoiceAmount = 1500.5;
constexpr std::string_view kInvoiceCallback = "https://shop.test/qpay";
constexpr std::string_view kDefaultCallback = "left to the database";

struct Payment {
  std::int64_t id = 0;
  std::int64_t orderIdent = kInvoiceOrder;
  double amount = kInvoiceAmount;
  std::optional<std::string> status;
  std::optional<std::string> callbackUrl = std::string(kInvoiceCallback);

  bool operator==(const Payment&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Payment& p) {
  return out << "{id " << p.id << ", order " << p.orderIdent << ", amount " << p.amount << ", status "
             << p.status.value_or("<null>") << ", callback " << p.callbackUrl.value_or("<null>") << "}";
}

// The row a notification creates for an invoice number without one.
Payment CreatedPayment(std::int64_t id) {
  return Payment{id, -1, 0.0, "CHECK", std::string(kDefaultCallback)};
}

std::string ReplyError(const HttpReply& reply) { return json::Object::Parse(reply.body)->GetString("error"); }

class QPayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = std::make_unique<TestServer>();
    // A default on a column the services never assign shows whether a created row leaves it out.
    server->Database()->Run("alter table QPAY_PAYMENT alter CALLBACK_URL set default '" +
                            std::string(kDefaultCallback) + "';");
    connection = std::make_unique<db::Connection>(server->DatabaseSettings());
  }
  static void TearDownTestSuite() {
    connection.reset();
    server.reset();
  }

  // Writes `rows` for `invoiceNo` as the invoice software would, so that they come back in this
  // order from a select without "order by". Rows come back in the order of their places in the
  // table, which an update keeps, whatever their ids: each row is inserted under a passing id,
  // then given the values due at its place.
  static std::vector<Payment> InsertPayments(const std::string& invoiceNo, const std::vector<Payment>& rows) {
    db::Query insert(*connection,
                     "insert into QPAY_PAYMENT (ID, INVOICENO, INVOICE_DESCRIPTION, AMOUNT) "
                     "values (:id, :invoiceNo, 'Invoice', 0)");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      insert.SetInteger("id", kPassingIds + static_cast<std::int64_t>(i));
      insert.SetString("invoiceNo", invoiceNo);
      insert.Execute();
    }
    db::Query places(*connection, "select ID from QPAY_PAYMENT where INVOICENO = :invoiceNo");
    places.SetString("invoiceNo", invoiceNo);
    places.Open();
    db::Query update(*connection,
                     "update QPAY_PAYMENT set ID = :id, ORDER_IDENT = :orderIdent, AMOUNT = :amount, "
                     "CALLBACK_URL = :callbackUrl, PAYMENT_STATUS = :status where ID = :passingId");
    for (const Payment& row : rows) {
      update.SetInteger("passingId", places.AsInteger("ID"));
      places.Next();
      update.SetInteger("id", row.id);
      update.SetInteger("orderIdent", row.orderIdent);
      update.SetFloat("amount", row.amount);
      update.SetString("callbackUrl", *row.callbackUrl);
      if (row.status) {
        update.SetString("status", *row.status);
      } else {
        update.SetNull("status");
      }
      update.Execute();
    }
    return rows;
  }

  // The rows of `invoiceNo` ordered by id.
  static std::vector<Payment> PaymentsOf(const std::string& invoiceNo) {
    db::Query select(*connection,
                     "select ID, ORDER_IDENT, AMOUNT, PAYMENT_STATUS, CALLBACK_URL from QPAY_PAYMENT "
                     "where INVOICENO = :invoiceNo order by ID");
    select.SetString("invoiceNo", invoiceNo);
    select.Open();
    std::vector<Payment> rows;
    for (; !select.Eof(); select.Next()) {
      Payment row;
      row.id = select.AsInteger("ID");
      row.orderIdent = select.AsInteger("ORDER_IDENT");
      row.amount = select.AsFloat("AMOUNT");
      if (!select.IsNull("PAYMENT_STATUS")) row.status = select.AsString("PAYMENT_STATUS");
      row.callbackUrl = select.IsNull("CALLBACK_URL") ? std::nullopt : std::optional(select.AsString("CALLBACK_URL"));
      rows.push_back(row);
    }
    return rows;
  }

  // The id of the first row of `invoiceNo` in the database's own order, as the services see it.
  static std::int64_t FirstIdOf(const std::string& invoiceNo) {
    db::Query select(*connection, "select ID from QPAY_PAYMENT where INVOICENO = :invoiceNo");
    select.SetString("invoiceNo", invoiceNo);
    select.Open();
    return select.AsInteger("ID");
  }

  // The last id the id procedure gave out.
  static std::int64_t LastGeneratedId() {
    db::Query select(*connection, "select gen_id(GEN_INV_STOCKDETAIL_ID, 0) as LAST_ID from rdb$database");
    select.Open();
    return select.AsInteger("LAST_ID");
  }

  static std::vector<Payment> SortedById(std::vector<Payment> rows) {
    std::sort(rows.begin(), rows.end(), [](const Payment& a, const Payment& b) { return a.id < b.id; });
    return rows;
  }

  static inline std::unique_ptr<TestServer> server;
  static inline std::unique_ptr<db::Connection> connection;
  // Ids of the test's own rows, far from those the id procedure gives out.
  static std::int64_t NewIds(std::int64_t count) { return nextId += count; }
  static constexpr std::int64_t kPassingIds = 9'000'000;
  static inline std::int64_t nextId = 1'000'000;
  static inline int nextInvoice = 1;
};

TEST_F(QPayTest, EachEventFromEachStartingState) {
  // The starting rows of one invoice number, in the database's order. Of several rows, the first
  // has neither the lowest nor the highest id, so that no order by id finds it.
  struct Case {
    std::string name;
    std::vector<std::optional<std::string>> statuses;
    bool nonPositiveId = false;       // the one row has an id below 1
    std::string_view checkReply;      // what the status check answers
    bool notificationCreates;         // else it turns the first row to CHECK
    bool cancellationChanges;         // the first row becomes CANCELED
  };
  const Case cases[] = {
      {"no row", {}, false, kWaitReply, true, false},
      {"status of the invoice software", {"NEW"}, false, kWaitReply, false, true},
      {"null status", {std::nullopt}, false, kWaitReply, false, true},
      {"CHECK", {"CHECK"}, false, kCheckReply, false, true},
      {"CANCELED", {"CANCELED"}, false, kWaitReply, false, true},
      {"lower-case check", {"check"}, false, kWaitReply, false, true},
      {"CHECK and a blank", {"CHECK "}, false, kWaitReply, false, true},
      {"several rows", {"NEW", "CHECK", "NEW"}, false, kWaitReply, false, true},
      {"first row with an id below 1", {"CHECK"}, true, kCheckReply, true, false},
  };
  enum class Event { Check, Notification, Cancellation };
  const char* const eventNames[] = {"check", "notification", "cancellation"};

  for (const Case& c : cases) {
    for (const Event event : {Event::Check, Event::Notification, Event::Cancellation}) {
      const std::string invoiceNo = "INV-" + std::to_string(nextInvoice++);
      SCOPED_TRACE(c.name + ", " + eventNames[static_cast<int>(event)] + ", " + invoiceNo);
      std::vector<Payment> rows;
      const std::int64_t highestId = NewIds(static_cast<std::int64_t>(c.statuses.size()));
      for (std::size_t i = 0; i < c.statuses.size(); ++i) {
        Payment row;
        row.id = (c.nonPositiveId ? -1 : 1) * (highestId - static_cast<std::int64_t>(i));
        row.status = c.statuses[i];
        rows.push_back(row);
      }
      if (rows.size() > 2) std::swap(rows[0].id, rows[1].id);
      InsertPayments(invoiceNo, rows);
      if (!rows.empty()) {
        ASSERT_EQ(FirstIdOf(invoiceNo), rows.front().id) << "the rows come back in the order written";
      }

      std::vector<Payment> expected = rows;
      HttpReply reply;
      switch (event) {
        case Event::Check:
          reply = server->SendAnonymous(HttpRequest{"GET", "/api/qpay-check-response?invoiceno=" + invoiceNo, {}, {}});
          EXPECT_EQ(reply.body, c.checkReply);
          break;
        case Event::Notification:
          reply = server->SendAnonymous(HttpRequest{"GET", "/api/qpay-payment?payment_id=" + invoiceNo, {}, {}});
          EXPECT_EQ(reply.body, kSuccess);
          if (c.notificationCreates) {
            expected.push_back(CreatedPayment(LastGeneratedId()));
          } else {
            expected.front().status = "CHECK";
          }
          break;
        case Event::Cancellation:
          reply = server->Get("/api/qpay-cancel?payment_id=" + invoiceNo);
          EXPECT_EQ(reply.body, kSuccess);
          if (c.cancellationChanges) expected.front().status = "CANCELED";
          break;
      }
      EXPECT_EQ(reply.status, 200);
      EXPECT_EQ(reply.Header("Content-Type"), "application/json");
      EXPECT_EQ(PaymentsOf(invoiceNo), SortedById(expected));
    }
  }
}

TEST_F(QPayTest, APaymentWithoutInvoiceNumberLivesThroughEveryState) {
  // A missing query field is the empty invoice number, looked up like any other.
  struct Step {
    std::string method;
    std::string target;
    std::string body;
    std::string_view reply;
    std::optional<std::string> status;  // of the one row with the empty invoice number; none: no row
  };
  const Step steps[] = {
      {"GET", "/api/qpay-check-response", "", kWaitReply, std::nullopt},
      {"GET", "/api/qpay-cancel", "", kSuccess, std::nullopt},
      {"GET", "/api/qpay-payment", R"({"object_id":"paid"})", kSuccess, "CHECK"},
      {"GET", "/api/qpay-payment?payment_id=", "", kSuccess, "CHECK"},
      {"GET", "/api/qpay-check-response?invoiceno=", "", kCheckReply, "CHECK"},
      {"POST", "/api/qpay-cancel?payment_id=", "", kSuccess, "CANCELED"},
      {"GET", "/api/qpay-check-response", "", kWaitReply, "CANCELED"},
      {"GET", "/api/qpay-payment", "", kSuccess, "CHECK"},
      {"GET", "/api/qpay-check-response", "", kCheckReply, "CHECK"},
  };
  std::int64_t createdId = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.method + " " + step.target);
    const std::string logBefore = server->ConnectLogText();
    const HttpRequest request{step.method, step.target, {}, step.body};
    const bool cancellation = step.target.starts_with("/api/qpay-cancel");
    const HttpReply reply = cancellation ? server->Send(request) : server->SendAnonymous(request);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, step.reply);

    // The notification logs the request body as it came; nothing else logs on success.
    const bool notification = step.target.starts_with("/api/qpay-payment");
    EXPECT_EQ(server->ConnectLogText(), notification ? logBefore + step.body + "\r\n" : logBefore);

    const std::vector<Payment> rows = PaymentsOf("");
    if (!step.status) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    ASSERT_EQ(rows.size(), 1u);
    if (createdId == 0) createdId = rows.front().id;
    Payment expected = CreatedPayment(createdId);
    expected.status = step.status;
    EXPECT_EQ(rows.front(), expected);
  }
}

TEST_F(QPayTest, InvoiceNumbersArePercentDecodedUtf8) {
  const std::string invoiceNo = "\xD0\x90\xD0\x91-7 \xD2\xAE";  // "АБ-7 Ү"
  EXPECT_EQ(server->SendAnonymous(HttpRequest{"GET", "/api/qpay-payment?payment_id=%D0%90%D0%91-7+%D2%AE", {}, {}}).body,
            kSuccess);
  ASSERT_EQ(PaymentsOf(invoiceNo).size(), 1u);
  EXPECT_EQ(PaymentsOf(invoiceNo).front().status, "CHECK");
  EXPECT_EQ(server->SendAnonymous(HttpRequest{"GET", "/api/qpay-check-response?invoiceno=%D0%90%D0%91-7%20%D2%AE", {}, {}}).body,
            kCheckReply);
}

TEST_F(QPayTest, CancellationWithoutTheApiCredentialsChangesNothing) {
  const std::string invoiceNo = "INV-UNAUTHORIZED";
  const std::vector<Payment> rows = InsertPayments(invoiceNo, {Payment{NewIds(1), kInvoiceOrder, kInvoiceAmount, "CHECK"}});
  for (const std::string& authorization : {std::string(), test::BasicAuthorization(test::kApiUser, "wrong")}) {
    SCOPED_TRACE(authorization);
    HttpRequest request{"GET", "/api/qpay-cancel?payment_id=" + invoiceNo, {}, {}};
    if (!authorization.empty()) request.headers.emplace_back("Authorization", authorization);
    const HttpReply reply = server->SendAnonymous(request);
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.body, kNotAuthorized);
    EXPECT_EQ(PaymentsOf(invoiceNo), rows);
  }
}

// Each failure shows up the same way whatever its cause: the notification and the check answer
// 500 with the message and log it, the cancellation answers its failure document and logs nothing.
void ExpectEveryServiceFails(const TestServer& server, const std::string& message) {
  const std::string logBefore = server.ConnectLogText();

  const HttpReply notification =
      server.SendAnonymous(HttpRequest{"GET", "/api/qpay-payment?payment_id=INV-1", {}, "callback body"});
  EXPECT_EQ(notification.status, 500);
  EXPECT_EQ(notification.Header("Content-Type"), "application/json");
  EXPECT_TRUE(notification.body.starts_with(R"({"success":false,"error":)")) << notification.body;
  EXPECT_EQ(ReplyError(notification), message);
  EXPECT_EQ(server.ConnectLogText(), logBefore + "callback body\r\n" + message + "\r\n");

  const HttpReply check = server.SendAnonymous(HttpRequest{"GET", "/api/qpay-check-response?invoiceno=INV-1", {}, {}});
  EXPECT_EQ(check.status, 500);
  EXPECT_EQ(check.Header("Content-Type"), "application/json");
  EXPECT_TRUE(check.body.starts_with(R"({"success":false,"error":)")) << check.body;
  EXPECT_EQ(ReplyError(check), message);
  const std::string logAfterCheck = logBefore + "callback body\r\n" + message + "\r\nget response error = " + message + "\r\n";
  EXPECT_EQ(server.ConnectLogText(), logAfterCheck);

  const HttpReply cancellation = server.Get("/api/qpay-cancel?payment_id=INV-1");
  EXPECT_EQ(cancellation.status, 200);
  EXPECT_EQ(cancellation.Header("Content-Type"), "application/json");
  EXPECT_TRUE(cancellation.body.starts_with(R"({"success":false,"error":)")) << cancellation.body;
  EXPECT_EQ(ReplyError(cancellation), message);
  EXPECT_EQ(server.ConnectLogText(), logAfterCheck);
}

TEST(QPayFailureTest, DatabaseOutOfReach) {
  TestServerOptions options;
  options.reachableDatabase = false;
  TestServer server(options);
  // The message is the database's own; learn it from the first reply and expect it everywhere.
  const HttpReply probe = server.SendAnonymous(HttpRequest{"GET", "/api/qpay-check-response?invoiceno=probe", {}, {}});
  ASSERT_EQ(probe.status, 500);
  const std::string message = ReplyError(probe);
  ASSERT_FALSE(message.empty());
  ExpectEveryServiceFails(server, message);
}

TEST(QPayFailureTest, PaymentTableOfTheWrongShape) {
  struct Case {
    std::string name;
    std::string script;
    std::string message;
  };
  const Case cases[] = {
      {"a column missing", "alter table QPAY_PAYMENT drop CALLBACK_URL;", "Field 'CALLBACK_URL' not found"},
      {"amount as text",
       "alter table QPAY_PAYMENT drop AMOUNT; alter table QPAY_PAYMENT add AMOUNT varchar(20) not null;",
       "Type mismatch for field 'AMOUNT', expecting: Float actual: WideString"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A database of its own: the table changes before any module has looked at it.
    TestServer server;
    server.Database()->Run(c.script);
    ExpectEveryServiceFails(server, c.message);

    db::Connection connection(server.DatabaseSettings());
    db::Query count(connection, "select count(*) as ROWS_LEFT from QPAY_PAYMENT");
    count.Open();
    EXPECT_EQ(count.AsInteger("ROWS_LEFT"), 0) << "nothing was recorded";
  }
}

}  // namespace
}  // namespace kivo
