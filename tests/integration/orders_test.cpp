// Order information, ratings and rating statistics through real HTTP against a real database.
#include "common/date_time.h"
#include "database/query.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>

namespace kivo {
namespace {

using test::HttpReply;
using test::TestServer;

// Order 17: two lines of degree 1 and one of another degree; blanks and a tab around the texts.
// Order 18: only a line of another degree. Order 20 (long ago): the lines the rating tests write.
constexpr std::string_view kOrders = R"(
INSERT INTO CLIENTS VALUES (1, '  Бат-Эрдэнэ ');
INSERT INTO EMPLOYEE VALUES (1, '  Сараа');
INSERT INTO EMPLOYEE VALUES (2, 'Dorj');
INSERT INTO ITEM (ITEM_ID, DESCRIPTION) VALUES (1, ' Үс засалт  ');
INSERT INTO ITEM (ITEM_ID, DESCRIPTION) VALUES (2, '	Massage');
INSERT INTO ORDERS VALUES (17, '2023-04-25 14:05:09.123', ' A-17 ', 1);
INSERT INTO ORDERS VALUES (18, '2023-04-26 08:00:00', 'B-18', NULL);
INSERT INTO ORDERS VALUES (20, '2020-01-01 10:00:00', 'R-20', NULL);
INSERT INTO TRANSAC VALUES (101, 17, 1, 1, 1, NULL);
INSERT INTO TRANSAC VALUES (102, 17, 2, 2, 1, 3);
INSERT INTO TRANSAC VALUES (103, 17, 2, 2, 0, NULL);
INSERT INTO TRANSAC VALUES (104, 18, 1, 1, 2, NULL);
INSERT INTO TRANSAC VALUES (201, 20, 1, 1, 1, 7);
INSERT INTO TRANSAC VALUES (202, 20, 1, 1, 1, 7);
INSERT INTO TRANSAC VALUES (203, 20, 1, 1, 1, 7);
INSERT INTO TRANSAC VALUES (204, 20, 1, 1, 1, 7);
INSERT INTO TRANSAC VALUES (205, 20, 1, 1, 1, 7);
)";

constexpr std::string_view kOrder17 =
    R"({"success":true,"odate":"2023-04-25T14:05:09.123","onumber":"A-17",)"
    R"("clientname":"\u0411\u0430\u0442-\u042d\u0440\u0434\u044d\u043d\u044d","items":[)"
    R"({"id":101,"serviceBy":"  \u0421\u0430\u0440\u0430\u0430","serviceName":"\u04ae\u0441 \u0437\u0430\u0441\u0430\u043b\u0442","rating":null},)"
    R"({"id":102,"serviceBy":"Dorj","serviceName":"Massage","rating":null}]})";

// The body for an order with no line of degree 1, whether or not the order exists; the tests
// expect it with status 200, not as an error.
constexpr std::string_view kNotFound =
    R"({"success":false,"message":"\u041e\u0440\u0434\u0435\u0440 \u043e\u043b\u0434\u0441\u043e\u043d\u0433\u04af\u0439"})";

// The message goes into the JSON text as it is, without escaping, so it only fits messages that
// have no quote or backslash.
std::string ErrorDocument(std::string_view message) {
  return R"({"success":false,"error":")" + std::string(message) + R"("})";
}

// One server and database serve every test in the suite, so a test that writes rows must restore
// them or choose ids that no other test reads.
class OrdersTest : public ::testing::Test {
 protected:
  // The seed runs once before any test; its orders are dated 2020 and 2023, so none of them falls
  // in the rating window of RateInfoCountsYesterdayAndToday.
  static void SetUpTestSuite() {
    server = std::make_unique<TestServer>();
    server->Database()->Run(kOrders);
  }
  static void TearDownTestSuite() { server.reset(); }

  // MASS of the lines `ids`, read on a connection of the test's own; nullopt for null.
  static std::map<int, std::optional<double>> Ratings(std::initializer_list<int> ids) {
    db::Connection connection(server->DatabaseSettings());
    // The one prepared query is reused for every id, so it must be closed after each read before
    // it is opened again with the next id.
    db::Query query(connection, "select mass from transac where trans_id = :id");
    std::map<int, std::optional<double>> ratings;
    for (int id : ids) {
      query.SetInteger("id", id);
      query.Open();
      // IsNull is checked before AsFloat, so a null MASS becomes nullopt rather than a number.
      ratings[id] = query.IsNull("MASS") ? std::nullopt : std::optional<double>(query.AsFloat("MASS"));
      query.Close();
    }
    return ratings;
  }

  // Puts all five lines of order 20 back to 7 before each case, because a failing case can leave
  // behind the ratings it wrote before the failure.
  static void ResetRatings() { server->Database()->Run("UPDATE TRANSAC SET MASS = 7 WHERE ORDER_IDENT = 20;"); }

  static inline std::unique_ptr<TestServer> server;
};

TEST_F(OrdersTest, OrderInfoTakesTheFirstParameterOfTheQueryText) {
  struct Case {
    std::string target;
    int status;
    std::string body;
  };
  // Only the value of the first parameter counts, read with integer syntax: 0x11 and $11 are hex
  // for 1*16+1 = 17. 4294967313 is 2^32 + 17 and is refused rather than wrapped to 17. Percent
  // escapes are not decoded, and a first parameter without "=" gives the empty value.
  const Case cases[] = {
      {"/api/order/info?OrderID=17", 200, std::string(kOrder17)},
      {"/api/order/info?OrderID=17&degree=3", 200, std::string(kOrder17)},
      {"/api/order/info?id=17&OrderID=3", 200, std::string(kOrder17)},  // the name does not matter
      {"/api/order/info?OrderID==17", 200, std::string(kOrder17)},
      {"/api/order/info?OrderID=0x11", 200, std::string(kOrder17)},
      {"/api/order/info?OrderID=$11", 200, std::string(kOrder17)},
      {"/api/order/info?OrderID=999", 200, std::string(kNotFound)},
      {"/api/order/info?OrderID=18", 200, std::string(kNotFound)},  // no line of degree 1
      {"/api/order/info?17", 500, ErrorDocument("'' is not a valid integer value for Integer type")},
      {"/api/order/info", 500, ErrorDocument("'' is not a valid integer value for Integer type")},
      {"/api/order/info?", 500, ErrorDocument("'' is not a valid integer value for Integer type")},
      {"/api/order/info?OrderID=&x=3", 500, ErrorDocument("'x' is not a valid integer value for Integer type")},
      {"/api/order/info?OrderID=%31%37", 500, ErrorDocument("'%31%37' is not a valid integer value for Integer type")},
      {"/api/order/info?OrderID=4294967313", 500,
       ErrorDocument("'4294967313' is not a valid integer value for Integer type")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string logBefore = server->ConnectLogText();
    const HttpReply reply = server->Get(c.target);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.Header("Content-Type"), "application/json");
    EXPECT_EQ(reply.body, c.body);
    // A failure must also add text to the connect log. Successful replies are not checked against
    // the log.
    if (c.status == 500) {
      EXPECT_NE(server->ConnectLogText(), logBefore);
    }
  }
}

TEST_F(OrdersTest, OrderRatingEchoesTheRequestAndWritesEachRatedLine) {
  struct Case {
    std::string name;
    std::string body;
    int status;
    std::string reply;
    std::map<int, std::optional<double>> after;  // MASS of lines 201 to 205 afterwards
  };
  const std::map<int, std::optional<double>> untouched{{201, 7}, {202, 7}, {203, 7}, {204, 7}, {205, 7}};
  const Case cases[] = {
      {"empty items", R"({"items":[]})", 200, R"({"items":[],"success":true})", untouched},
      {"empty body", "", 200, R"({"items":[],"success":true})", untouched},
      {"no items", R"({"order":20,"Success":false})", 200, R"({"order":20,"Success":true,"items":[]})", untouched},
      {"no items, no success", R"({"order":20})", 200, R"({"order":20,"items":[],"success":true})", untouched},
      {"rated, null-rated and unrated",
       R"({"items":[{"id":201,"rating":5},{"id":202,"rating":null},{"id":203},{"id":204,"rating":-2,"note":"x"}]})",
       200,
       R"({"items":[{"id":201,"rating":5},{"id":202,"rating":null},{"id":203},{"id":204,"rating":-2,"note":"x"}],"success":true})",
       {{201, 5}, {202, 7}, {203, 0}, {204, -2}, {205, 7}}},
      {"string rating after a written one", R"({"items":[{"id":201,"rating":4},{"id":202,"rating":"3"},{"id":203,"rating":1}]})",
       500, ErrorDocument("Invalid class typecast"), {{201, 4}, {202, 7}, {203, 7}, {204, 7}, {205, 7}}},
      {"float rating", R"({"items":[{"id":201,"rating":4.0}]})", 500, ErrorDocument("Invalid class typecast"), untouched},
      {"rating beyond 16 bits", R"({"items":[{"id":201,"rating":32767},{"id":202,"rating":32768},{"id":203,"rating":1}]})",
       500, ErrorDocument("The rating 32768 of item 2 is outside -32768 to 32767"),
       {{201, 32767}, {202, 7}, {203, 7}, {204, 7}, {205, 7}}},
      // 2^32 + 201: cut to 32 bits it would name line 201.
      {"id beyond 32 bits", R"({"items":[{"id":4294967497,"rating":1}]})", 500,
       ErrorDocument("The id 4294967497 of item 1 is outside -2147483648 to 2147483647"), untouched},
      {"element not an object", R"({"items":[{"id":201,"rating":2},5]})", 500, ErrorDocument("Invalid class typecast"),
       {{201, 2}, {202, 7}, {203, 7}, {204, 7}, {205, 7}}},
      {"items not an array", R"({"items":{"id":201}})", 500, ErrorDocument("Invalid class typecast"), untouched},
      {"items null", R"({"items":null})", 500, ErrorDocument("Invalid class typecast"), untouched},
      {"a line that does not exist", R"({"items":[{"id":999,"rating":3}]})", 200,
       R"({"items":[{"id":999,"rating":3}],"success":true})", untouched},
  };
  // Each case starts from the reset ratings and then reads all five lines, so it shows both the
  // lines it should change and those it must leave alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRatings();
    const HttpReply reply = server->Post("/api/order/rate", c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.reply);
    EXPECT_EQ(Ratings({201, 202, 203, 204, 205}), c.after);
  }
}

TEST_F(OrdersTest, OrderRatingRefusesABodyThatIsNotAnObject) {
  // These are bodies that are not a JSON object, including a truncated one. Only the prefix of the
  // failure document is checked, because the rest of the message comes from the parser.
  for (const std::string body : {"[1,2]", "{\"items\":[", "nonsense"}) {
    SCOPED_TRACE(body);
    const HttpReply reply = server->Post("/api/order/rate", body);
    EXPECT_EQ(reply.status, 500);
    EXPECT_TRUE(reply.body.starts_with(R"({"success":false,"error":")")) << reply.body;
  }
}

// Formats to whole seconds, in the text form the inserts below hand to the database.
std::string Timestamp(const DateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

TEST_F(OrdersTest, RateInfoCountsYesterdayAndToday) {
  const DateTime today = StartOfDay(LocalNow());
  // This runs before the orders of the window are inserted, so both the count and the list must be
  // empty.
  const HttpReply empty = server->Get("/api/rates/info");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, R"({"success":true,"ratecount":0,"rates":[]})");

  // In the window: orders 30 (yesterday 00:00), 31 (today noon) and 34 (yesterday 00:00).
  // Outside: 32 (tomorrow 00:00) and 33 (the day before yesterday, 23:59:59).
  const std::string yesterday = Timestamp(AddDays(today, -1));
  const std::string noon = Timestamp(DateTime{today.year, today.month, today.day, 12});
  const std::string tomorrow = Timestamp(AddDays(today, 1));
  // The last second before yesterday's start, which checks that the window begins exactly at
  // yesterday 00:00.
  const std::string dayBefore = Timestamp(DateTime{AddDays(today, -2).year, AddDays(today, -2).month,
                                                   AddDays(today, -2).day, 23, 59, 59});
  // The window holds order 30 with ratings 4 and 4.5, order 31 with 4, 5, 0 and NULL, and order 34
  // with 2.5 and 3.5. Grouped by stored value, they give 2.5, 3.5, 4 (twice), 4.5 and 5. The 0 and
  // the NULL of order 31 do not appear among the rates.
  server->Database()->Run(
      "INSERT INTO ORDERS VALUES (30, '" + yesterday + "', 'W30', NULL);\n"
      "INSERT INTO ORDERS VALUES (31, '" + noon + "', 'W31', NULL);\n"
      "INSERT INTO ORDERS VALUES (32, '" + tomorrow + "', 'W32', NULL);\n"
      "INSERT INTO ORDERS VALUES (33, '" + dayBefore + "', 'W33', NULL);\n"
      "INSERT INTO ORDERS VALUES (34, '" + yesterday + "', 'W34', NULL);\n"
      "INSERT INTO TRANSAC VALUES (301, 30, 1, 1, 1, 4);\n"
      "INSERT INTO TRANSAC VALUES (302, 30, 1, 1, 1, 4.5);\n"
      "INSERT INTO TRANSAC VALUES (311, 31, 1, 1, 1, 4);\n"
      "INSERT INTO TRANSAC VALUES (312, 31, 1, 1, 1, 5);\n"
      "INSERT INTO TRANSAC VALUES (313, 31, 1, 1, 1, 0);\n"
      "INSERT INTO TRANSAC VALUES (314, 31, 1, 1, 1, NULL);\n"
      "INSERT INTO TRANSAC VALUES (321, 32, 1, 1, 1, 1);\n"
      "INSERT INTO TRANSAC VALUES (331, 33, 1, 1, 1, 2);\n"
      "INSERT INTO TRANSAC VALUES (341, 34, 1, 1, 1, 2.5);\n"
      "INSERT INTO TRANSAC VALUES (342, 34, 1, 1, 1, 3.5);\n");

  const HttpReply reply = server->Get("/api/rates/info");
  // The day is compared after the request: if midnight passed in between, the window has moved, so
  // the expected groups no longer apply and the test skips rather than fails.
  if (StartOfDay(LocalNow()) != today) GTEST_SKIP() << "the day changed while the test ran";
  EXPECT_EQ(reply.status, 200);
  // One object per stored rating, in the database's order of the groups; halves round to even,
  // so 3.5, 4 and 4.5 all read 4.
  EXPECT_EQ(reply.body,
            R"({"success":true,"ratecount":3,"rates":[{"rating":2,"count":1},{"rating":4,"count":1},)"
            R"({"rating":4,"count":2},{"rating":4,"count":1},{"rating":5,"count":1}]})");
}

}  // namespace
}  // namespace kivo
