// The stock-take upload through real HTTP against a real Firebird database: the header and lines
// stored, the batches of the line insert, the date rewrite, the archive file, and uploads that
// fail part-way leaving no stock-take behind.
#include "common/date_time.h"
#include "database/query.h"
#include "request/documents/documents.h"
#include "services/stocktake_upload.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kivo {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;
using test::TestServer;

// A successful upload answers with a nested data object that repeats success true.
constexpr std::string_view kSuccess = R"({"success":true,"data":{"success":true}})";

// Row counts of line-insert executions, appended by the observer and taken by the test, so both
// sides hold the mutex.
std::mutex executionsLock;
std::vector<std::size_t> executions;

// Installed as the stock-detail execution observer in SetUpTestSuite; each call records how many
// rows one execution of the line insert carried.
void RecordExecution(std::size_t rows) {
  std::lock_guard lock(executionsLock);
  executions.push_back(rows);
}

// The row counts of the line insert's executions since the last call.
std::vector<std::size_t> TakeExecutions() {
  std::lock_guard lock(executionsLock);
  // std::exchange leaves the list empty while returning it, so each call sees only executions
  // since the previous one.
  return std::exchange(executions, {});
}

// A line as the stock balance service sends it, counted or not.
std::string Line(int item, bool checked) {
  // Values derive from the item number so stored rows can be checked: item 3 gives barcode B3,
  // current_qty 3.5, quantity 6 and serial_ident 0, the remainder of 3 by 3.
  return R"({"barcode":"B)" + std::to_string(item) + R"(","current_qty":)" + std::to_string(item) +
         R"(.5,"quantity":)" + std::to_string(item * 2) + R"(,"comment":"c","description":"\u0421\u04af\u04af","item_ident":)" +
         std::to_string(item) + R"(,"serial_ident":)" + std::to_string(item % 3) + R"(,"serialno":"S","is_checked":)" +
         (checked ? "true" : "false") + R"(,"price":1})";
}

// `count` lines, items 1 to count, of which those for which `checked` says so are counted.
std::vector<std::string> Lines(int count, const std::function<bool(int)>& checked) {
  std::vector<std::string> lines;
  // Items start at 1, so the line at index i carries item i + 1.
  for (int item = 1; item <= count; ++item) lines.push_back(Line(item, checked(item)));
  return lines;
}

std::string Upload(const std::vector<std::string>& lines, std::string_view stockDate = "2023-04-25 10:20:30.000",
                   std::string_view extraMembers = R"("asset_acc":"1510")") {
  // stocktake_id is 7 and comment is Count; extraMembers takes the place of the default asset_acc
  // member, so a case can replace it or add members before detail.
  std::string body = R"({"stock_date":")" + std::string(stockDate) + R"(","comment":"Count","stocktake_id":7,)" +
                     std::string(extraMembers) + R"(,"detail":[)";
  for (std::size_t i = 0; i < lines.size(); ++i) body += (i ? "," : "") + lines[i];
  return body + "]}";
}

struct HeaderRow {
  std::string description;
  std::int64_t oldId = 0;
  DateTime stockDate;
  std::string assetAcc;
  std::string sent;
  std::string stocktakeDefault;
};

struct DetailRow {
  std::int64_t id = 0;
  std::string barcode;
  double quantity = 0;
  std::string description;
  std::int64_t item = 0;
  std::int64_t serial = 0;
  double currentQty = 0;
};

class StocktakeUploadTest : public ::testing::Test {
 protected:
  // A separate connection reads the stored rows directly. The observer is installed before any
  // upload and removed before the server goes, and the connection is closed before the server.
  static void SetUpTestSuite() {
    server = std::make_unique<TestServer>();
    connection = std::make_unique<db::Connection>(server->DatabaseSettings());
    SetStockDetailExecutionObserver(&RecordExecution);
  }
  static void TearDownTestSuite() {
    SetStockDetailExecutionObserver(nullptr);
    connection.reset();
    server.reset();
  }
  // Drops executions recorded by earlier tests.
  void SetUp() override { TakeExecutions(); }

  static HttpReply Send(std::string body) { return server->Post("/api/mobile-itemcheck", std::move(body)); }

  // The last stock-take id handed out.
  static std::int64_t LastStocktakeId() {
    // gen_id with an increment of 0 reads the generator without advancing it, so this is the last
    // id drawn, whether or not its upload was stored.
    db::Query query(*connection, "select gen_id(GEN_INV_STOCKTAKE_ID, 0) as ID from RDB$DATABASE");
    query.Open();
    return query.AsInteger("ID");
  }

  static std::optional<HeaderRow> Header(std::int64_t id) {
    db::Query query(*connection,
                    "select DESCRIPTION, OLD_ID, STOCK_DATE, ASSET_ACC, SENT, STOCKTAKE_DEFAULT from INV_STOCKTAKE "
                    "where STOCKTAKE_ID = :ID");
    query.SetInteger("ID", id);
    query.Open();
    // nullopt when no header row has the id, which the failure tests use to show nothing was kept.
    if (query.IsEmpty()) return std::nullopt;
    return HeaderRow{query.AsString("DESCRIPTION"), query.AsInteger("OLD_ID"),  query.AsDateTime("STOCK_DATE"),
                     query.AsString("ASSET_ACC"),   query.AsString("SENT"),     query.AsString("STOCKTAKE_DEFAULT")};
  }

  static std::vector<DetailRow> Details(std::int64_t id) {
    // Ordered by DETAILD_ID so tests can check the stored sequence.
    db::Query query(*connection,
                    "select DETAILD_ID, BARCODE, QUANTITY, DESCRIPTION, ITEM_IDENT, SERIAL_IDENT, CURRENT_QTY "
                    "from INV_STOCKDETAIL where STOCKTAKE_IDENT = :ID order by DETAILD_ID");
    query.SetInteger("ID", id);
    query.Open();
    std::vector<DetailRow> rows;
    for (; !query.Eof(); query.Next()) {
      rows.push_back({query.AsInteger("DETAILD_ID"), query.AsString("BARCODE"), query.AsFloat("QUANTITY"),
                      query.AsString("DESCRIPTION"), query.AsInteger("ITEM_IDENT"), query.AsInteger("SERIAL_IDENT"),
                      query.AsFloat("CURRENT_QTY")});
    }
    return rows;
  }

  // The archive files of every day folder.
  static std::vector<fs::path> ArchiveFiles() {
    std::vector<fs::path> files;
    const fs::path archive = server->ProgramFolder() / "receivedDatas";
    // The folder may not exist before any upload; then no files are listed.
    if (!fs::exists(archive)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(archive))
      if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
  }

  static std::string Read(const fs::path& path) {
    // Binary mode keeps the CRLF line endings intact for the exact comparison.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static inline std::unique_ptr<TestServer> server;
  static inline std::unique_ptr<db::Connection> connection;
};

std::string DayFolder(const DateTime& day) {
  char name[16];
  // Day folder name yyyymmdd, for example 20230425 for the DateTime 2023, 4, 25; 16 bytes hold the
  // 8 digits and the terminator.
  std::snprintf(name, sizeof name, "%04d%02d%02d", day.year, day.month, day.day);
  return name;
}

// Of the three lines only the checked items 1 and 3 are stored. The comment member fills
// DESCRIPTION and stocktake_id fills OLD_ID, the .000 fraction leaves whole seconds, and SENT and
// STOCKTAKE_DEFAULT start as F; the body's own description member is not stored.
TEST_F(StocktakeUploadTest, StoresTheHeaderTheCheckedLinesAndTheArchive) {
  // Times taken around the request, so an upload that crosses midnight is found in either day's
  // folder.
  const DateTime before = LocalNow();
  const std::string body =
      R"({"stock_date":"2023-04-25 10:20:30.000","comment":"\u0422\u043e\u043e\u043b\u0433\u043e","stocktake_id":7,)"
      R"("asset_acc":"1510","description":"only in the archive","detail":[)" +
      Line(1, true) + "," + Line(2, false) + "," + Line(3, true) + "]}";
  const HttpReply reply = Send(body);
  const DateTime after = LocalNow();
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.Header("Content-Type"), "application/json");
  EXPECT_EQ(reply.body, kSuccess);

  const std::int64_t id = LastStocktakeId();
  const auto header = Header(id);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->description, "Тоолго");
  EXPECT_EQ(header->oldId, 7);
  EXPECT_EQ(header->stockDate, (DateTime{2023, 4, 25, 10, 20, 30, 0}));
  EXPECT_EQ(header->assetAcc, "1510");
  EXPECT_EQ(header->sent, "F");
  EXPECT_EQ(header->stocktakeDefault, "F");

  const auto details = Details(id);
  ASSERT_EQ(details.size(), 2u);
  // Items 1 and 3 give serial_ident 1 and 0, quantity 2 and 6, current_qty 1.5 and 3.5.
  for (const auto& [row, item] : {std::pair{details[0], 1}, std::pair{details[1], 3}}) {
    EXPECT_EQ(row.item, item);
    EXPECT_EQ(row.serial, item % 3);
    EXPECT_EQ(row.quantity, item * 2);
    EXPECT_EQ(row.currentQty, item + 0.5);
    EXPECT_EQ(row.barcode, "");      // the line's own barcode and description are not stored
    EXPECT_EQ(row.description, "");
  }
  EXPECT_LT(details[0].id, details[1].id);
  // Both checked lines went in a single execution of two rows.
  EXPECT_EQ(TakeExecutions(), std::vector<std::size_t>{2});

  // The archive holds the document as read, in the indented form, under the day of the upload.
  const std::string name = "jsonData_" + std::to_string(id) + ".json";
  fs::path archived = server->ProgramFolder() / "receivedDatas" / DayFolder(before) / name;
  if (!fs::exists(archived)) archived = server->ProgramFolder() / "receivedDatas" / DayFolder(after) / name;
  ASSERT_TRUE(fs::exists(archived));
  // The archive is the parsed body written back in indented form plus CRLF, so it keeps members
  // that are not stored, such as description.
  EXPECT_EQ(Read(archived), json::Object::Parse(body)->ToIndented() + "\r\n");
}

// A document without detail is archived with an empty detail array appended after its other
// members, which keep their order, unknown nested ones included; the header is still stored, with
// no lines.
TEST_F(StocktakeUploadTest, ArchiveIsTheIndentedDocumentGainingAMissingDetail) {
  const HttpReply reply = Send(R"({"stock_date":"2023-04-25 10:20:30.000","comment":"\u0422",)"
                               R"("stocktake_id":7,"extra":{"n":1.5,"list":[true]},"asset_acc":"1510"})");
  ASSERT_EQ(reply.status, 200) << reply.body;
  const std::int64_t id = LastStocktakeId();
  const fs::path archived = server->ProgramFolder() / "receivedDatas" / DayFolder(LocalNow()) /
                            ("jsonData_" + std::to_string(id) + ".json");
  EXPECT_EQ(Read(archived),
            "{\r\n"
            "  \"stock_date\": \"2023-04-25 10:20:30.000\",\r\n"
            "  \"comment\": \"\\u0422\",\r\n"
            "  \"stocktake_id\": 7,\r\n"
            "  \"extra\":\r\n"
            "  {\r\n"
            "    \"n\": 1.5,\r\n"
            "    \"list\":\r\n"
            "    [\r\n"
            "      true\r\n"
            "    ]\r\n"
            "  },\r\n"
            "  \"asset_acc\": \"1510\",\r\n"
            "  \"detail\":\r\n"
            "  [\r\n"
            "  ]\r\n"
            "}\r\n");
  ASSERT_TRUE(Header(id));
  EXPECT_TRUE(Details(id).empty());
}

// Lines go in executions of at most 1000 rows: 2500 checked lines need 1000, 1000 and 500; exactly
// 1000 need one, with no empty execution after it; and with none checked nothing is executed.
TEST_F(StocktakeUploadTest, CheckedLinesGoInExecutionsOfAtMostAThousandRows) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::size_t> executions;
  };
  const Case cases[] = {
      // Every third line unchecked: 2500 checked lines among 3750.
      {"2500 checked", Lines(3750, [](int item) { return item % 3 != 0; }), {1000, 1000, 500}},
      {"1000 checked", Lines(1000, [](int) { return true; }), {1000}},
      {"none checked", Lines(5, [](int) { return false; }), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpReply reply = Send(Upload(c.lines));
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body, kSuccess);
    EXPECT_EQ(TakeExecutions(), c.executions);

    const std::int64_t id = LastStocktakeId();
    EXPECT_TRUE(Header(id));
    // The checked lines in order, none lost or doubled where unchecked ones were skipped.
    std::vector<std::int64_t> expected;
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      if (json::Object::Parse(c.lines[i])->GetBoolean("is_checked")) expected.push_back(static_cast<std::int64_t>(i + 1));
    std::vector<std::int64_t> stored;
    for (const DetailRow& row : Details(id)) stored.push_back(row.item);
    EXPECT_EQ(stored, expected);
  }
}

// Every case uploads no lines, so only the header's stored date is checked against the text as
// sent.
TEST_F(StocktakeUploadTest, StockDateIsRewrittenThenConverted) {
  struct Case {
    std::string text;
    DateTime expected;
  };
  const Case cases[] = {
      {"2023-04-25 10:20:30.000", {2023, 4, 25, 10, 20, 30, 0}},
      {"2023-04-25 10:20:30.050", {2023, 4, 25, 10, 20, 30, 50}},  // another fraction stays in the text
      {"2023-04-25 10:20", {2023, 4, 25, 10, 20, 0, 0}},
      {"2023/04/25 10:20:30", {2023, 4, 25, 10, 20, 30, 0}},
      {"2023-04-25T10:20:30", {2023, 4, 25, 10, 20, 30, 0}},     // read as a date-time, .000 added and removed
      {"2023-04-25T10:20:30.5", {2023, 4, 25, 10, 20, 30, 500}},  // read back as .500
      {"2023-04-25", {2023, 4, 25, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const HttpReply reply = Send(Upload({}, c.text));
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto header = Header(LastStocktakeId());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->stockDate, c.expected);
  }
}

// Date errors and unreadable bodies fail with 500 before an id is drawn: the log gains only the
// message, the generator stays put and no archive appears. The messages show the date after its
// rewrite, with slashes and without .000, and a missing stock_date as empty text; a numeric
// stock_date or a null detail gives the typecast error.
TEST_F(StocktakeUploadTest, FailuresBeforeTheIdLeaveNothing) {
  struct Case {
    std::string body;
    std::string error;  // empty: the reader's own message
  };
  const Case cases[] = {
      {Upload({Line(1, true)}, "25-04-2023 10:20"), "'25/04/2023 10:20' is not a valid date and time"},
      {Upload({Line(1, true)}, "2023-02-30 10:20:30.000"), "'2023/02/30 10:20:30' is not a valid date and time"},
      {R"({"detail":[]})", "'' is not a valid date and time"},
      {R"({"stock_date":20230425})", "Invalid class typecast"},
      {R"({"stock_date":"2023-04-25","detail":null})", "Invalid class typecast"},
      {R"({"stock_date":"2023-04-25")", ""},
      {R"([1])", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    // Snapshots taken before sending, to show after the failure that nothing changed.
    const std::int64_t lastId = LastStocktakeId();
    const std::size_t archived = ArchiveFiles().size();
    const std::string logBefore = server->ConnectLogText();
    const HttpReply reply = Send(c.body);
    EXPECT_EQ(reply.status, 500);
    const std::string error = json::Object::Parse(reply.body)->GetString("error");
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(server->ConnectLogText(), logBefore + error + "\r\n");
    EXPECT_EQ(LastStocktakeId(), lastId);
    EXPECT_EQ(ArchiveFiles().size(), archived);
  }
}

TEST_F(StocktakeUploadTest, FailurePartWayLeavesTheArchiveButNoRows) {
  // 1500 checked lines with the line at index 1199, item 1200, replaced; it falls in the second
  // batch, so the first 1000 rows have already been executed when the upload fails.
  auto withBadLine = [](std::string badLine) {
    std::vector<std::string> lines = Lines(1500, [](int) { return true; });
    lines[1199] = std::move(badLine);
    return Upload(lines);
  };
  struct Case {
    std::string name;
    std::string body;
    std::string error;  // empty: the database's own message
    std::vector<std::size_t> executions;
  };
  // The last two cases fail in the header, an id out of the 32-bit range or an asset_acc longer
  // than its column, before any line is executed.
  const Case cases[] = {
      {"item_ident beyond 32 bits", withBadLine(R"({"is_checked":true,"item_ident":4294967297})"),
       "item_ident 4294967297 is outside the 32-bit integer range", {1000}},
      {"serial_ident as text", withBadLine(R"({"is_checked":true,"item_ident":5,"serial_ident":"1"})"),
       "Invalid class typecast", {1000}},
      {"a line that is not an object", withBadLine("5"), "Invalid class typecast", {1000}},
      {"stocktake_id beyond 32 bits", Upload(Lines(3, [](int) { return true; }), "2023-04-25", R"("asset_acc":"1510","stocktake_id":-2147483649)"),
       "stocktake_id -2147483649 is outside the 32-bit integer range", {}},
      {"header too long for its column", Upload(Lines(3, [](int) { return true; }), "2023-04-25", R"("asset_acc":"1510-0000000000000000000000")"),
       "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t lastId = LastStocktakeId();
    const HttpReply reply = Send(c.body);
    EXPECT_EQ(reply.status, 500);
    const std::string error = json::Object::Parse(reply.body)->GetString("error");
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error);
    }
    // Even where the database's own message is not fixed, some message must come back.
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(TakeExecutions(), c.executions);

    // The id is spent and the archive records the upload, but the database holds none of it.
    const std::int64_t id = LastStocktakeId();
    // The failed upload drew exactly one id, and the archive was written under it although neither
    // the header nor the first batch is kept.
    EXPECT_EQ(id, lastId + 1);
    EXPECT_FALSE(Header(id));
    EXPECT_TRUE(Details(id).empty());
    bool archived = false;
    // The archive may sit in any day folder, so every file is matched by name.
    for (const fs::path& file : ArchiveFiles()) archived = archived || file.filename() == "jsonData_" + std::to_string(id) + ".json";
    EXPECT_TRUE(archived);
  }

  // The module goes on serving uploads afterwards.
  EXPECT_EQ(Send(Upload(Lines(2, [](int) { return true; }))).body, kSuccess);
  // The new upload's two lines are stored under the id it drew.
  EXPECT_EQ(Details(LastStocktakeId()).size(), 2u);
}

}  // namespace
}  // namespace kivo
