// Item classes, accounts and vendors through real HTTP against a real database, and their own
// failure documents when the database cannot be reached.
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kivo {
namespace {

using test::HttpReply;
using test::TestServer;
using test::TestServerOptions;

// The customer table of a Kivo database whose CUST_ID may be null.
constexpr std::string_view kData = R"(
DROP TABLE CUSTOMER;
CREATE TABLE CUSTOMER (
  CUST_ID     INTEGER,
  CODE        VARCHAR(20),
  DESCRIPTION VARCHAR(100),
  TTD         VARCHAR(20),
  REGISTER    CHAR(10),
  ISFRIEGHT   VARCHAR(5)
);
INSERT INTO CUSTOMER VALUES (1, 'V1', 'Zeta', '111', 'RG1', 'yes');
INSERT INTO CUSTOMER VALUES (NULL, 'V2', ' Alpha', NULL, NULL, 'yes ');
INSERT INTO CUSTOMER VALUES (3, 'V3', 'Beta', '333', 'RG3', 'no');
INSERT INTO CUSTOMER VALUES (4, 'V4', 'Gamma', '444', 'RG4', 'YES');
INSERT INTO CUSTOMER VALUES (5, 'V5', 'Мөнх', '555', 'RG5', 'yes');
INSERT INTO ACCOUNT VALUES ('1001', '  Cash  ', 1);
INSERT INTO ACCOUNT VALUES ('1002', NULL, 1);
INSERT INTO ACCOUNT VALUES ('2001', 'Bank', 2);
INSERT INTO ACCOUNT VALUES ('3001', 'Stock', 3);
)";

// Each expected account joins accno, a comma and a space, and the description into name. The
// description is kept untrimmed, as in kCash's "  Cash  ", and a NULL description answers as "",
// as in kNoDescription, whose name ends in ", ".
constexpr std::string_view kCash = R"({"accno":"1001","description":"  Cash  ","name":"1001, Cash"})";
constexpr std::string_view kNoDescription = R"({"accno":"1002","description":"","name":"1002, "})";
constexpr std::string_view kBank = R"({"accno":"2001","description":"Bank","name":"2001, Bank"})";
constexpr std::string_view kStock = R"({"accno":"3001","description":"Stock","name":"3001, Stock"})";

// List builds the success document around the given row objects, in the order given. A comma is
// added only when the text does not already end in the opening bracket, so List({}) gives
// {"success":true,"data":[]} and List({kCash, kBank}) gives exactly one comma between the two
// objects.
std::string List(std::initializer_list<std::string_view> rows) {
  std::string text = R"({"success":true,"data":[)";
  for (std::string_view row : rows) {
    if (text.back() != '[') text += ',';
    text += row;
  }
  return text + "]}";
}

// The suite shares one server and one database, loaded with kData once before its first test. Rows
// that one test inserts stay in the database for every later test of the suite.
class ReferenceListsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = std::make_unique<TestServer>();
    server->Database()->Run(kData);
  }
  static void TearDownTestSuite() { server.reset(); }
  static inline std::unique_ptr<TestServer> server;
};

TEST_F(ReferenceListsTest, ItemClassesByName) {
  // An empty ITEMCLASS table still answers success, with an empty data array rather than a failure
  // document.
  EXPECT_EQ(server->Get("/api/itemclass").body, R"({"success":true,"data":[]})");
  server->Database()->Run(
      "INSERT INTO ITEMCLASS VALUES (7, 'Хүнс', NULL, 'A');\n"
      "INSERT INTO ITEMCLASS VALUES (3, 'Bread', 1, 'B');\n"
      "INSERT INTO ITEMCLASS VALUES (5, NULL, NULL, NULL);\n");
  // A POST to this route answers the same as a GET would.
  const HttpReply reply = server->Post("/api/itemclass", "not even JSON");  // the body is not read
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("Content-Type"), "application/json");
  EXPECT_EQ(reply.body, R"({"success":true,"data":[{"itemclass_id":5,"name":""},{"itemclass_id":3,"name":"Bread"},)"
                        R"({"itemclass_id":7,"name":"\u0425\u04af\u043d\u0441"}]})");
}

TEST_F(ReferenceListsTest, AccountsOfTheListedTypes) {
  struct Case {
    std::optional<std::string> accountType;  // nullopt: no header
    std::string body;
  };
  // The header holds a comma-separated list whose elements are trimmed and may each be
  // single-quoted. An absent, empty or blank header selects every account. Rows always come in
  // accno order, whatever the list order, and the type 9 matches nothing and gives an empty list.
  // An empty element or unbalanced quote answers a failure document with status 200, quoting the
  // whole header and then the offending trimmed element.
  const Case cases[] = {
      {std::nullopt, List({kCash, kNoDescription, kBank, kStock})},
      {"", List({kCash, kNoDescription, kBank, kStock})},
      {"   ", List({kCash, kNoDescription, kBank, kStock})},
      {"1", List({kCash, kNoDescription})},
      {"'1'", List({kCash, kNoDescription})},
      {" 1 , 3", List({kCash, kNoDescription, kStock})},
      {"'2', 3 ,'1'", List({kCash, kNoDescription, kBank, kStock})},
      {"9", List({})},
      {"1,,2", R"({"success":false,"error":"The account_type list \"1,,2\" has an empty element"})"},
      {"1,", R"({"success":false,"error":"The account_type list \"1,\" has an empty element"})"},
      {"'1", R"({"success":false,"error":"The account_type list \"'1\" has unbalanced quotes in '1"})"},
      {"1','2", R"({"success":false,"error":"The account_type list \"1','2\" has unbalanced quotes in 1'"})"},
      {"'1'2'", R"({"success":false,"error":"The account_type list \"'1'2'\" has unbalanced quotes in '1'2'"})"},
  };
  for (const Case& c : cases) {
    // Labels each failure with the header value, or with "(no header)" for the case that sends
    // none.
    SCOPED_TRACE(c.accountType.value_or("(no header)"));
    test::HeaderList headers;
    // The nullopt case sends no header at all, while the "" case sends one with an empty value.
    if (c.accountType) headers.emplace_back("account_type", *c.accountType);
    const HttpReply reply = server->Get("/api/accounts", headers);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, c.body);
  }
}

TEST_F(ReferenceListsTest, AccountTypesTheDatabaseCannotCompareAnswerTheFailureDocument) {
  // The column holds numbers; whatever the list holds reaches the database as a value, never as
  // statement text, so none of these can widen the selection.
  for (const std::string accountType : {"'it''s'", "1) or (1=1", "1 or 1=1"}) {
    SCOPED_TRACE(accountType);
    // These refusals must not be written to the connect log, so the log is compared before and
    // after each request.
    const std::string logBefore = server->ConnectLogText();
    const HttpReply reply = server->Get("/api/accounts", {{"account_type", accountType}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.starts_with(R"({"success":false,"error":")")) << reply.body;
    // The error text must be non-empty: the body must be longer than the document with an empty
    // error.
    EXPECT_GT(reply.body.size(), std::string_view(R"({"success":false,"error":""})").size());
    EXPECT_EQ(server->ConnectLogText(), logBefore);
  }
}

// An empty body and any well-formed JSON object are both accepted. A body that is not JSON answers
// 500, with the parser's message in the error document.
TEST_F(ReferenceListsTest, AccountsBodyMustBeJsonWhenThereIsOne) {
  EXPECT_EQ(server->Post("/api/accounts", "").status, 200);
  EXPECT_EQ(server->Post("/api/accounts", R"({"whatever":1})").status, 200);
  const HttpReply reply = server->Post("/api/accounts", "{\"a\" 1}");
  EXPECT_EQ(reply.status, 500);
  EXPECT_TRUE(reply.body.starts_with(R"({"success":false,"error":"Expected :)")) << reply.body;
}

TEST_F(ReferenceListsTest, VendorsAreTheCustomersMarkedYesByDescription) {
  const HttpReply reply = server->Get("/api/vendors");
  EXPECT_EQ(reply.status, 200);
  // 'yes ' equals 'yes' in the database's comparison of texts; 'YES' does not.
  EXPECT_EQ(reply.body,
            R"({"success":true,"data":[)"
            R"({"code":"V2","description":" Alpha","ttd":"","register":"","cust_id":0},)"
            R"({"code":"V1","description":"Zeta","ttd":"111","register":"RG1","cust_id":1},)"
            R"({"code":"V5","description":"\u041c\u04e9\u043d\u0445","ttd":"555","register":"RG5","cust_id":5}]})");
}

// This test has its own server whose database cannot be reached. Every list answers status 200
// with a failure document, but only the vendors route adds an entry to the connect log.
TEST(ReferenceListsWithoutDatabaseTest, EachListAnswersItsFailureDocumentAndOnlyVendorsLogs) {
  TestServerOptions options;
  options.reachableDatabase = false;
  TestServer server(options);
  for (const std::string target : {"/api/itemclass", "/api/accounts", "/api/vendors"}) {
    SCOPED_TRACE(target);
    const std::string logBefore = server.ConnectLogText();
    // The same valid account_type list goes to every target, so the accounts route fails on the
    // database and not on its header.
    const HttpReply reply = server.Get(target, {{"account_type", "1,2"}});
    EXPECT_EQ(reply.status, 200);
    ASSERT_TRUE(reply.body.starts_with(R"({"success":false,"error":")")) << reply.body;
    const std::string logAfter = server.ConnectLogText();
    if (target == "/api/vendors") {
      // The log is only appended to: the new entry is what follows the earlier text. It must start
      // with the prefix shown, end with CRLF and carry a non-empty message between them.
      ASSERT_TRUE(logAfter.starts_with(logBefore));
      const std::string entry = logAfter.substr(logBefore.size());
      EXPECT_TRUE(entry.starts_with("Алдаа: ")) << entry;
      EXPECT_TRUE(entry.ends_with("\r\n")) << entry;
      EXPECT_GT(entry.size(), std::string("Алдаа: \r\n").size());
    } else {
      EXPECT_EQ(logAfter, logBefore);
    }
  }
}

}  // namespace
}  // namespace kivo
