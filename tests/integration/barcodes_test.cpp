// The barcode list service through real HTTP against a real Firebird database: the join of items,
// names and barcodes, the class filter and the vendor filter of each edition.
#include "request/documents/documents.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kivo {
namespace {

using test::HeaderList;
using test::HttpReply;
using test::TestServer;
using test::TestServerOptions;

// Name 10 (vendor 7) has two barcodes, name 20 (vendor 8) one, name 30 (vendor 7) none, name 40
// only retired ones. Items 101 and 102 share name 10; item 106 has no name and item 107 a name
// that does not exist; item 108 is on another account.
constexpr std::string_view kBarcodeData = R"(
INSERT INTO ITEMNAMES VALUES (10, 'Milk', 7);
INSERT INTO ITEMNAMES VALUES (20, 'Bread', 8);
INSERT INTO ITEMNAMES VALUES (30, 'Tea', 7);
INSERT INTO ITEMNAMES VALUES (40, 'Salt', 8);
INSERT INTO BARCODES VALUES (1, 10, 'BC10A');
INSERT INTO BARCODES VALUES (2, 10, 'BC10B');
INSERT INTO BARCODES VALUES (3, 20, 'BC20');
INSERT INTO BARCODES VALUES (0, 40, 'OLD0');
INSERT INTO BARCODES VALUES (-1, 40, 'OLDM');
INSERT INTO ITEM (ITEM_ID, ASSET_ACC, ITEMCLASS, ITEMNAME_IDENT) VALUES (101, '1510', 1, 10);
INSERT INTO ITEM (ITEM_ID, ASSET_ACC, ITEMCLASS, ITEMNAME_IDENT) VALUES (102, '1510', 2, 10);
INSERT INTO ITEM (ITEM_ID, ASSET_ACC, ITEMCLASS, ITEMNAME_IDENT) VALUES (103, '1510', 2, 20);
INSERT INTO ITEM (ITEM_ID, ASSET_ACC, ITEMCLASS, ITEMNAME_IDENT) VALUES (104, '1510', 1, 30);
INSERT INTO ITEM (ITEM_ID, ASSET_ACC, ITEMCLASS, ITEMNAME_IDENT) VALUES (105, '1510', 3, 40);
INSERT INTO ITEM (ITEM_ID, ASSET_ACC, ITEMCLASS, ITEMNAME_IDENT) VALUES (106, '1510', 1, NULL);
INSERT INTO ITEM (ITEM_ID, ASSET_ACC, ITEMCLASS, ITEMNAME_IDENT) VALUES (107, '1510', 1, 99);
INSERT INTO ITEM (ITEM_ID, ASSET_ACC, ITEMCLASS, ITEMNAME_IDENT) VALUES (108, '1520', 2, 20);
)";

std::string Pair(int item, std::string_view barcode) {
  return R"({"item_id":)" + std::to_string(item) + R"(,"barcode":")" + std::string(barcode) + R"("})";
}

const std::vector<std::string> kAll = {Pair(101, "BC10A"), Pair(101, "BC10B"), Pair(102, "BC10A"),
                                       Pair(102, "BC10B"), Pair(103, "BC20")};

// The objects of a list reply, sorted, after checking that the reply is exactly the list frame
// around them in the order sent.
std::vector<std::string> SortedPairs(const HttpReply& reply) {
  EXPECT_EQ(reply.status, 200);
  std::vector<std::string> pairs;
  std::string joined;
  const auto data = json::Object::Parse(reply.body)->GetArray("data");
  for (std::size_t i = 0; i < data->Length(); ++i) {
    pairs.push_back(data->ObjectAt(i)->ToCompact());
    joined += (i ? "," : "") + pairs.back();
  }
  EXPECT_EQ(reply.body, R"({"success":true,"data":[)" + joined + "]}");
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

class BarcodesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kivof = MakeServer("KIVOF");
    kivox = MakeServer("KIVOX");
  }
  static void TearDownTestSuite() {
    kivof.reset();
    kivox.reset();
  }

  static std::unique_ptr<TestServer> MakeServer(const std::string& kivoVersion) {
    TestServerOptions options;
    options.kivoVersion = kivoVersion;
    auto server = std::make_unique<TestServer>(options);
    server->Database()->Run(kBarcodeData);
    return server;
  }

  static inline std::unique_ptr<TestServer> kivof;
  static inline std::unique_ptr<TestServer> kivox;
};

TEST_F(BarcodesTest, FiltersByAccountClassAndVendor) {
  struct Case {
    std::string kivoVersion;
    HeaderList headers;  // asset_acc 1510 is added
    std::vector<std::string> pairs;
  };
  const std::vector<std::string> none;
  const Case cases[] = {
      {"KIVOF", {}, kAll},
      {"KIVOF", {{"custom", ""}}, kAll},
      {"KIVOF", {{"custom", "null"}}, none},  // a class list with one null element
      {"KIVOF", {{"custom", "NULL"}}, none},
      {"KIVOF", {{"custom", "2"}}, {Pair(102, "BC10A"), Pair(102, "BC10B"), Pair(103, "BC20")}},
      {"KIVOF", {{"custom", "null, 1"}}, {Pair(101, "BC10A"), Pair(101, "BC10B")}},
      {"KIVOF", {{"custom", "1,3"}}, {Pair(101, "BC10A"), Pair(101, "BC10B")}},
      {"KIVOF", {{"vndr_ident", "7"}}, {Pair(101, "BC10A"), Pair(101, "BC10B"), Pair(102, "BC10A"), Pair(102, "BC10B")}},
      {"KIVOF", {{"vndr_ident", "8"}}, {Pair(103, "BC20")}},
      {"KIVOF", {{"vndr_ident", "7"}, {"custom", "2"}}, {Pair(102, "BC10A"), Pair(102, "BC10B")}},
      {"KIVOF", {{"vndr_ident", "9"}}, none},
      // Not a vendor filter: 0, negative, not a number, out of range.
      {"KIVOF", {{"vndr_ident", "0"}}, kAll},
      {"KIVOF", {{"vndr_ident", "-7"}}, kAll},
      {"KIVOF", {{"vndr_ident", "seven"}}, kAll},
      {"KIVOF", {{"vndr_ident", "7.0"}}, kAll},
      {"KIVOF", {{"vndr_ident", "4294967303"}}, kAll},
      // The KIVOX edition ignores the vendor.
      {"KIVOX", {{"vndr_ident", "8"}}, kAll},
      {"KIVOX", {{"vndr_ident", "8"}, {"custom", "2"}}, {Pair(102, "BC10A"), Pair(102, "BC10B"), Pair(103, "BC20")}},
  };
  for (const Case& c : cases) {
    HeaderList headers = c.headers;
    headers.emplace_back("asset_acc", "1510");
    std::string trace = c.kivoVersion;
    for (const auto& [name, value] : c.headers) trace += " " + name + "=" + value;
    SCOPED_TRACE(trace);
    TestServer& server = c.kivoVersion == "KIVOX" ? *kivox : *kivof;
    EXPECT_EQ(SortedPairs(server.Get("/api/barcodes", headers)), c.pairs);
  }
}

TEST_F(BarcodesTest, RepliesAreCompactListsAndTheQueryIsNotLogged) {
  const std::string logBefore = kivof->ConnectLogText();
  EXPECT_EQ(kivof->Get("/api/barcodes", {{"asset_acc", "1510"}, {"vndr_ident", "8"}}).body,
            R"({"success":true,"data":[{"item_id":103,"barcode":"BC20"}]})");
  EXPECT_EQ(kivof->Get("/api/barcodes", {}).body, R"({"success":true,"data":[]})");
  EXPECT_EQ(kivof->ConnectLogText(), logBefore);
}

TEST_F(BarcodesTest, FailuresAfterTheHeadersAreLoggedAndAnswered) {
  const std::string logBefore = kivof->ConnectLogText();
  const HttpReply reply = kivof->Get("/api/barcodes", {{"asset_acc", "1510"}, {"custom", "1, two"}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"success":false,"error":"'two' is not a valid item class identifier"})");
  EXPECT_EQ(kivof->ConnectLogText(), logBefore + "Алдаа: 'two' is not a valid item class identifier\r\n");

  // A body that is not a JSON object is the dispatcher's failure.
  const HttpReply badBody = kivof->Post("/api/barcodes", "{\"a\":", {{"asset_acc", "1510"}});
  EXPECT_EQ(badBody.status, 500);
}

TEST(BarcodesDatabaseDownTest, DatabaseFailureIsLoggedAndAnswered) {
  TestServerOptions options;
  options.reachableDatabase = false;
  TestServer server(options);
  server.Get("/api/barcodes", {{"asset_acc", "1510"}});  // the module is made, and reports its failed connection
  const std::string logBefore = server.ConnectLogText();
  const HttpReply reply = server.Get("/api/barcodes", {{"asset_acc", "1510"}});
  EXPECT_EQ(reply.status, 200);
  const std::string error = json::Object::Parse(reply.body)->GetString("error");
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(reply.body.starts_with(R"({"success":false,"error":")")) << reply.body;
  EXPECT_EQ(server.ConnectLogText(), logBefore + "Алдаа: " + error + "\r\n");
}

}  // namespace
}  // namespace kivo
