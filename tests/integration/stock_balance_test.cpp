// The stock balance service through real HTTP against a real Firebird database: the queries of
// each edition, the class filter of the custom header, the moment, the log and the failure paths.
#include "request/documents/documents.h"
#include "services/stock_balance.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kivo {
namespace {

using test::HeaderList;
using test::HttpReply;
using test::TestServer;
using test::TestServerOptions;

// Account 1510: item 1 with three serials (two with a balance row each, one without a row and
// without a serial number) and a balance of its own; item 2 without serials and two balance rows;
// item 3 without serials, balance rows, description or barcode; item 6 whose only row is valid
// from 10:20:30.25. Account 1520: item 5.
constexpr std::string_view kStockData = R"(
INSERT INTO ITEM (ITEM_ID, DESCRIPTION, BARCODE, ASSET_ACC, ITEMCLASS) VALUES (1, 'Сүү', '4901', '1510', 1);
INSERT INTO ITEM (ITEM_ID, DESCRIPTION, BARCODE, ASSET_ACC, ITEMCLASS) VALUES (2, 'Bread', '4902', '1510', 2);
INSERT INTO ITEM (ITEM_ID, DESCRIPTION, BARCODE, ASSET_ACC, ITEMCLASS) VALUES (3, NULL, NULL, '1510', 3);
INSERT INTO ITEM (ITEM_ID, DESCRIPTION, BARCODE, ASSET_ACC, ITEMCLASS) VALUES (6, 'Late', '4906', '1510', 4);
INSERT INTO ITEM (ITEM_ID, DESCRIPTION, BARCODE, ASSET_ACC, ITEMCLASS) VALUES (5, 'Elsewhere', '4905', '1520', 1);
INSERT INTO ITEM_SERIAL VALUES (11, 1, '  A1 ');
INSERT INTO ITEM_SERIAL VALUES (12, 1, 'A2');
INSERT INTO ITEM_SERIAL VALUES (13, 1, NULL);
INSERT INTO ITEMPRICEBAL_ROWS VALUES (1, 1, 11, NULL, 5, 100);
INSERT INTO ITEMPRICEBAL_ROWS VALUES (2, 1, 12, NULL, 6.5, 100);
INSERT INTO ITEMPRICEBAL_ROWS VALUES (3, 1, NULL, NULL, 15, 99.5);
INSERT INTO ITEMPRICEBAL_ROWS VALUES (4, 2, NULL, NULL, 7, 2.5);
INSERT INTO ITEMPRICEBAL_ROWS VALUES (5, 2, NULL, NULL, 1, 3);
INSERT INTO ITEMPRICEBAL_ROWS VALUES (6, 6, NULL, '2023-04-25 10:20:30.2500', 4, 8);
INSERT INTO ITEMPRICEBAL_ROWS VALUES (7, 5, NULL, NULL, 9, 9);
INSERT INTO ITEMPRICEBAL_ROWS VALUES (8, 2, NULL, '2023-04-26 00:00:00', 100, 1);
)";

// The moment carries milliseconds; cut to whole seconds it comes before item 6's row.
constexpr std::string_view kMoment = "2023/04/25 10:20:30.500";

// Every list reply must start with exactly these bytes; ReplyLines rebuilds the whole body from
// them, the parsed lines and the closing "]}".
constexpr std::string_view kReplyStart = R"({"success":true,"data":[)";

// Expected reply line with members in the order the server writes them. qty and price are passed
// as text so they match the server's number form, such as 6.5 or 0; quantity 0, an empty comment
// and is_checked false mark each listed line as not yet counted.
std::string Line(std::string_view barcode, std::string_view qty, std::string_view description, int item, int serial,
                 std::string_view serialno, std::string_view price) {
  return std::string(R"({"barcode":")") + std::string(barcode) + R"(","current_qty":)" + std::string(qty) +
         R"(,"quantity":0,"comment":"","description":")" + std::string(description) + R"(","item_ident":)" +
         std::to_string(item) + R"(,"serial_ident":)" + std::to_string(serial) + R"(,"serialno":")" +
         std::string(serialno) + R"(","is_checked":false,"price":)" + std::string(price) + "}";
}

const std::string kMilk = R"(\u0421\u04af\u04af)";

// The lines of a list reply in the order sent, after checking that the reply is exactly the
// list frame around them.
std::vector<std::string> ReplyLines(const HttpReply& reply) {
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("Content-Type"), "application/json");
  std::vector<std::string> lines;
  // Each element is re-serialized compactly, and the comma-joined result must equal the body byte
  // for byte, so extra spacing or members in the reply fail the test.
  const auto data = json::Object::Parse(reply.body)->GetArray("data");
  std::string joined;
  for (std::size_t i = 0; i < data->Length(); ++i) {
    lines.push_back(data->ObjectAt(i)->ToCompact());
    joined += (i ? "," : "") + lines.back();
  }
  EXPECT_EQ(reply.body, std::string(kReplyStart) + joined + "]}");
  return lines;
}

// The edition test does not fix the row order, so both sides are sorted before comparing.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A set, so an item listed on several lines, such as item 1 with its serials, counts once.
std::set<std::int64_t> ItemIds(const HttpReply& reply) {
  std::set<std::int64_t> ids;
  const auto data = json::Object::Parse(reply.body)->GetArray("data");
  for (std::size_t i = 0; i < data->Length(); ++i) ids.insert(data->ObjectAt(i)->GetInteger("item_ident"));
  return ids;
}

std::string ErrorOf(const HttpReply& reply) { return json::Object::Parse(reply.body)->GetString("error"); }

class StockBalanceTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { servers.clear(); }

  // One server per edition, made on first use and kept for the suite.
  static TestServer& Server(const std::string& kivoVersion = "KIVOF", bool isKivoXE4 = false) {
    // operator[] inserts a null pointer on the first lookup of an edition and XE4 pair, which the
    // check below fills; the stock data is then inserted once per server.
    auto& server = servers[{kivoVersion, isKivoXE4}];
    if (!server) {
      TestServerOptions options;
      options.kivoVersion = kivoVersion;
      options.isKivoXE4 = isKivoXE4;
      server = std::make_unique<TestServer>(options);
      server->Database()->Run(kStockData);
    }
    return *server;
  }

  // The request parameters travel as headers: stock_date, asset_acc and the optional custom class
  // list.
  static HttpReply Balance(TestServer& server, HeaderList headers) {
    return server.Get("/api/calc-itembalance", std::move(headers));
  }

  static inline std::map<std::pair<std::string, bool>, std::unique_ptr<TestServer>> servers;
};

TEST_F(StockBalanceTest, EachEditionListsItsLinesAndLogsItsQuery) {
  // Serial-level reply of KIVOF on account 1510 at kMoment. Item 1 gets one line per serial: A1
  // with its spaces trimmed, and serial 13, with no row and a NULL number, at zero with an empty
  // serialno; its item-level row 3 is left out. Item 2 lists rows 4 and 5, while row 8 lies after
  // the moment. Items 3 and 6 have no row up to the moment yet appear at zero, and item 5 belongs
  // to account 1520.
  const std::vector<std::string> serialLevel = {
      Line("4901", "5", kMilk, 1, 11, "A1", "100"),
      Line("4901", "6.5", kMilk, 1, 12, "A2", "100"),
      Line("4901", "0", kMilk, 1, 13, "", "0"),
      Line("4902", "7", "Bread", 2, 0, "", "2.5"),
      Line("4902", "1", "Bread", 2, 0, "", "3"),
      Line("", "0", "", 3, 0, "", "0"),
      Line("4906", "0", "Late", 6, 0, "", "0"),
  };
  // The other editions pass null for the serial, so item 1 becomes one line from its own row 3, 15
  // at 99.5, with serial_ident 0.
  const std::vector<std::string> itemLevel = {
      Line("4901", "15", kMilk, 1, 0, "", "99.5"),
      Line("4902", "7", "Bread", 2, 0, "", "2.5"),
      Line("4902", "1", "Bread", 2, 0, "", "3"),
      Line("", "0", "", 3, 0, "", "0"),
      Line("4906", "0", "Late", 6, 0, "", "0"),
  };
  struct Case {
    std::string kivoVersion;
    bool isKivoXE4;
    std::string balanceCall;
    // Refers to one of the two vectors above, which outlive the loop.
    const std::vector<std::string>& lines;
  };
  // Of these cases only the exact text KIVOF selects the serial call, and only with XE4 does it
  // gain a fifth null argument; KIVOX passes the same call whatever the XE4 flag.
  const Case cases[] = {
      {"KIVOF", false, "CALC_ITEMPRICEBAL(I.ITEM_ID, null, :STOCK_DATE, S.SERIAL_ID)", serialLevel},
      {"KIVOF", true, "CALC_ITEMPRICEBAL(I.ITEM_ID, null, :STOCK_DATE, S.SERIAL_ID, null)", serialLevel},
      {"KIVOX", false, "CALC_ITEMPRICEBAL(I.ITEM_ID, null, :STOCK_DATE, null)", itemLevel},
      {"KIVOX", true, "CALC_ITEMPRICEBAL(I.ITEM_ID, null, :STOCK_DATE, null)", itemLevel},
      {"KivoF", false, "CALC_ITEMPRICEBAL(I.ITEM_ID, null, :STOCK_DATE, null)", itemLevel},  // compared exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kivoVersion + (c.isKivoXE4 ? " XE4" : ""));
    TestServer& server = Server(c.kivoVersion, c.isKivoXE4);
    const std::string logBefore = server.ConnectLogText();
    const HttpReply reply = Balance(server, {{"stock_date", std::string(kMoment)}, {"asset_acc", "1510"}});
    EXPECT_EQ(Sorted(ReplyLines(reply)), Sorted(c.lines));

    // The log only grows, so the text past its earlier length is what this request wrote.
    const std::string logged = server.ConnectLogText().substr(logBefore.size());
    EXPECT_NE(logged.find(c.balanceCall), std::string::npos) << logged;
    // The first line break being the last two characters means exactly one entry was written.
    EXPECT_EQ(logged.find("\r\n"), logged.size() - 2) << "one entry: the query";
  }
}

// Item classes are 1, 2, 3 and 4 for items 1, 2, 3 and 6. An absent header or lowercase null
// leaves the list unfiltered; NULL or Null is read as a one-element list holding null, which
// matches no class, and spaces around the commas are tolerated.
TEST_F(StockBalanceTest, CustomFiltersByItemClass) {
  struct Case {
    std::string custom;
    std::set<std::int64_t> items;
  };
  const Case cases[] = {
      {"", {1, 2, 3, 6}},
      {"null", {1, 2, 3, 6}},  // no class filter at all
      {"NULL", {}},            // a class list with one null element
      {"Null", {}},
      {"1,2", {1, 2}},
      {"null,2", {2}},
      {"3 ,  4", {3, 6}},
      {"-1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("custom: " + c.custom);
    HeaderList headers = {{"stock_date", std::string(kMoment)}, {"asset_acc", "1510"}};
    // An empty case sends no custom header at all, rather than an empty one.
    if (!c.custom.empty()) headers.emplace_back("custom", c.custom);
    const HttpReply reply = Balance(Server(), headers);
    // Called for its status and framing checks; the ids are read separately.
    ReplyLines(reply);
    EXPECT_EQ(ItemIds(reply), c.items);
  }
}

// A bad class list is answered with status 200 and a failure document, and the log gains one line,
// the fixed prefix and the message, with no query, so the list is checked before the database is
// asked. 2147483648 is one past the largest 32-bit signed value.
TEST_F(StockBalanceTest, MalformedClassListIsAnsweredWithTheFailureDocument) {
  struct Case {
    std::string custom;
    std::string error;
  };
  const Case cases[] = {
      {"1,x", "'x' is not a valid item class identifier"},
      {"1,,2", "'' is not a valid item class identifier"},
      {"1;2", "'1;2' is not a valid item class identifier"},
      {"2147483648", "'2147483648' is not a valid item class identifier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.custom);
    const std::string logBefore = Server().ConnectLogText();
    const HttpReply reply = Balance(Server(), {{"stock_date", std::string(kMoment)}, {"asset_acc", "1510"}, {"custom", c.custom}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"success":false,"error":")" + c.error + R"("})");
    EXPECT_EQ(Server().ConnectLogText(), logBefore + "Алдаа: " + c.error + "\r\n");
  }
}

TEST_F(StockBalanceTest, MissingAccountListsNothing) {
  // Without asset_acc no item matches, and the reply is an empty successful list.
  const HttpReply reply = Balance(Server(), {{"stock_date", std::string(kMoment)}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"success":true,"data":[]})");
}

TEST_F(StockBalanceTest, MomentWithoutMillisecondsOrTimeReachesTheProcedure) {
  // Item 6's row is valid from 10:20:30.25: a moment of 10:20:31 sees it, 10:20:30.999 does not.
  struct Case {
    std::string moment;
    std::string qty;
    std::string price;
  };
  // Like kMoment, 10:20:30.999 is cut to 10:20:30 and so precedes the row; a date alone is
  // midnight. The custom filter 4 narrows the reply to item 6.
  const Case cases[] = {{"2023/04/25 10:20:31", "4", "8"}, {"2023/04/25 10:20:30.999", "0", "0"}, {"2023/04/25", "0", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    const HttpReply reply = Balance(Server(), {{"stock_date", c.moment}, {"asset_acc", "1510"}, {"custom", "4"}});
    EXPECT_EQ(ReplyLines(reply), std::vector<std::string>{Line("4906", c.qty, "Late", 6, 0, "", c.price)});
  }
}

// An unreadable date or body fails with 500, and the log gains only the message, showing no query
// ran. A missing stock_date is read as empty text, and the body of the third case stops before its
// closing brace.
TEST_F(StockBalanceTest, BadDateOrBodyReachTheDispatcherBeforeAnyQuery) {
  struct Case {
    std::string body;
    HeaderList headers;
    std::string error;  // empty: the reader's own message
  };
  const Case cases[] = {
      {"", {{"stock_date", "2023/13/45"}, {"asset_acc", "1510"}}, "'2023/13/45' is not a valid date and time"},
      {"", {{"asset_acc", "1510"}}, "'' is not a valid date and time"},
      {"{\"a\":1", {{"stock_date", std::string(kMoment)}, {"asset_acc", "1510"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const std::string logBefore = Server().ConnectLogText();
    const HttpReply reply = Server().Send({"POST", "/api/calc-itembalance", c.headers, c.body});
    EXPECT_EQ(reply.status, 500);
    const std::string error = ErrorOf(reply);
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(Server().ConnectLogText(), logBefore + error + "\r\n");  // the message alone, no query
  }
}

// With the database unreachable, the first request creates the service module and logs its failed
// connection; the log is measured after it, so only the second request's entries are compared: the
// query text, a line break, the fixed prefix and the error.
TEST(StockBalanceDatabaseDownTest, DatabaseFailureIsLoggedAfterTheQueryAndAnswered) {
  TestServerOptions options;
  options.reachableDatabase = false;
  TestServer server(options);
  const HeaderList headers = {{"stock_date", std::string(kMoment)}, {"asset_acc", "1510"}};
  server.Get("/api/calc-itembalance", headers);  // the module is made, and reports its failed connection
  const std::string logBefore = server.ConnectLogText();
  const HttpReply reply = server.Get("/api/calc-itembalance", headers);
  // A query failure keeps status 200 and reports through a failure document.
  EXPECT_EQ(reply.status, 200);
  const std::string error = ErrorOf(reply);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(reply.body.starts_with(R"({"success":false,"error":")")) << reply.body;
  EXPECT_EQ(server.ConnectLogText(),
            logBefore + BalanceQueryText(server.settings(), 0) + "\r\nАлдаа: " + error + "\r\n");
}

}  // namespace
}  // namespace kivo
