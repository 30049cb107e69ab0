// The stock services end to end over loopback HTTP against their baselines, on a test database of
// their own (embedded Firebird).
//
//   build/bench/stock_bench [rounds [upload|itembalance]]
//
// upload: POST /api/mobile-itemcheck with 10,000 checked lines (body about 2.7 MB), against the raw
//   batched insert of the same 10,000 rows on a connection of the bench's own: one array execution
//   of 1000 rows per transaction, ids counted by the client. Rows per second of each.
// itembalance: GET /api/calc-itembalance over 5,000 items with 3 serials each on KIVOF (15,000
//   lines), against the same balance query opened on a connection of the bench's own with every
//   field read. The resident memory the first request adds above the idle server (VmHWM after
//   resetting it, less VmRSS before) as a multiple of the reply's size, and the same over all the
//   timed rounds; the client only counts the reply's bytes, so the memory is the server's. The
//   "ratio" lines of memory are multiples, lower being better.
//
// Both sides run interleaved, alternating which goes first, and the median of the rounds counts.
// Last, one line per comparison: "ratio NAME VALUE".
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "database/array_execution.h"
#include "database/query.h"
#include "services/stock_balance.h"
#include "support/http_client.h"
#include "support/test_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using kivo::db::ArrayExecution;
using kivo::test::TestServer;

constexpr int kUploadLines = 10000;
constexpr int kItems = 5000;
constexpr int kSerialsPerItem = 3;
constexpr std::string_view kAccount = "1510-01";

constexpr std::string_view kStockDetailInsert =
    "insert into INV_STOCKDETAIL (STOCKTAKE_IDENT, BARCODE, QUANTITY, DESCRIPTION, DETAILD_ID, ITEM_IDENT, "
    "SERIAL_IDENT, CURRENT_QTY) values (:STOCKTAKE_IDENT, :BARCODE, :QUANTITY, :DESCRIPTION, :DETAILD_ID, "
    ":ITEM_IDENT, :SERIAL_IDENT, :CURRENT_QTY)";

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A kB figure of /proc/self/status, such as VmRSS or VmHWM, in bytes.
std::size_t StatusBytes(std::string_view key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
      return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10) * 1024;
  }
  return 0;
}

// Starts a new peak: VmHWM falls back to the present VmRSS.
void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string Description(int item) {
  return "Ундаа Кока-Кола 0.5л №" + std::to_string(item);  // 27 characters at most, in Cyrillic mostly
}

std::string UploadBody() {
  std::string body = R"({"stock_date":"2023-04-25 10:20:30.000","comment":"bench","stocktake_id":1,"asset_acc":"1510-01","detail":[)";
  for (int i = 1; i <= kUploadLines; ++i) {
    if (i > 1) body += ',';
    body += R"({"barcode":"48650000)" + std::to_string(10000 + i) +
            R"(","current_qty":12,"quantity":11.5,"comment":"","description":"\u0423\u043d\u0434\u0430\u0430 \u041a\u043e\u043a\u0430-\u041a\u043e\u043b\u0430 0.5\u043b","item_ident":)" +
            std::to_string(i) + R"(,"serial_ident":)" + std::to_string(i * 3) +
            R"(,"serialno":"SN-1","is_checked":true,"price":2500})";
  }
  return body + "]}";
}

// The bytes of a request carrying the API credentials.
std::string RequestBytes(std::string method, std::string target, kivo::test::HeaderList headers, std::string body) {
  headers.emplace_back("Authorization", kivo::test::BasicAuthorization(kivo::test::kApiUser, kivo::test::kApiPassword));
  return kivo::test::FormatRequest({std::move(method), std::move(target), std::move(headers), std::move(body)});
}

struct Fetched {
  int status = 0;
  std::size_t bodyBytes = 0;
};

// Sends `request` and reads the reply until the server closes, keeping only its status line and
// counting the rest, so that the client adds no memory of the reply's size.
Fetched FetchCounting(std::uint16_t port, const std::string& request) {
  namespace asio = boost::asio;
  asio::io_context context;
  asio::ip::tcp::socket socket(context);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(socket, asio::buffer(request));
  Fetched fetched;
  std::string head;
  std::size_t total = 0;
  std::size_t headLength = 0;
  char buffer[65536];
  for (;;) {
    boost::system::error_code error;
    const std::size_t n = socket.read_some(asio::buffer(buffer), error);
    total += n;
    if (headLength == 0) {
      head.append(buffer, n);
      if (const std::size_t end = head.find("\r\n\r\n"); end != std::string::npos) {
        headLength = end + 4;
        fetched.status = std::atoi(head.c_str() + head.find(' ') + 1);
        head = {};
      }
    }
    if (error) break;
  }
  fetched.bodyBytes = total - headLength;
  return fetched;
}

// --- upload ---------------------------------------------------------------------------------------

// Returns our rows per second over the baseline's.
double CompareUpload(int rounds) {
  TestServer server;
  const std::string request = RequestBytes("POST", "/api/mobile-itemcheck", {}, UploadBody());
  std::printf("upload: %d checked lines, request %zu bytes\n", kUploadLines, request.size());

  kivo::db::Connection connection(server.DatabaseSettings());
  ArrayExecution raw(connection, kStockDetailInsert);
  std::int64_t nextId = 1'000'000'000;
  auto rawInsert = [&] {
    const auto start = Clock::now();
    for (int row = 0; row < kUploadLines; ++row) {
      raw.AddRow({{"STOCKTAKE_IDENT", std::int64_t{-1}},
                  {"BARCODE", std::string()},
                  {"QUANTITY", 11.5},
                  {"DESCRIPTION", std::string()},
                  {"DETAILD_ID", nextId++},
                  {"ITEM_IDENT", std::int64_t{row}},
                  {"SERIAL_IDENT", std::int64_t{row * 3}},
                  {"CURRENT_QTY", 12.0}});
      if (raw.Rows() == ArrayExecution::kMaxRows) raw.Execute();
    }
    raw.Execute();
    return Seconds(start);
  };
  auto upload = [&] {
    const auto start = Clock::now();
    const kivo::test::HttpReply reply = kivo::test::SendRaw(server.Port(), request);
    const double seconds = Seconds(start);
    if (reply.status != 200) {
      std::fprintf(stderr, "upload failed: %d %s\n", reply.status, reply.body.c_str());
      std::exit(1);
    }
    return seconds;
  };

  upload();  // the module, its statements and the day folder
  rawInsert();
  std::vector<double> ours, baseline;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      ours.push_back(upload());
      baseline.push_back(rawInsert());
    } else {
      baseline.push_back(rawInsert());
      ours.push_back(upload());
    }
  }
  const double oursSeconds = Median(ours);
  const double baselineSeconds = Median(baseline);
  std::printf("upload: %.1f ms, %.0f rows/s; raw batched insert: %.1f ms, %.0f rows/s\n", oursSeconds * 1e3,
              kUploadLines / oursSeconds, baselineSeconds * 1e3, kUploadLines / baselineSeconds);
  return baselineSeconds / oursSeconds;
}

// --- itembalance ----------------------------------------------------------------------------------

void FillItems(TestServer& server) {
  kivo::db::Connection connection(server.DatabaseSettings());
  ArrayExecution items(connection,
                       "insert into ITEM (ITEM_ID, DESCRIPTION, BARCODE, ASSET_ACC, ITEMCLASS) "
                       "values (:ID, :DESCRIPTION, :BARCODE, :ASSET_ACC, :CLASS)");
  ArrayExecution serials(connection, "insert into ITEM_SERIAL (SERIAL_ID, ITEM_IDENT, SERIALNO) values (:ID, :ITEM, :NO)");
  ArrayExecution balances(connection,
                          "insert into ITEMPRICEBAL_ROWS (ROW_ID, ITEM_IDENT, SERIAL_IDENT, C2QTY, PRICE) "
                          "values (:ID, :ITEM, :SERIAL, :QTY, :PRICE)");
  auto flush = [](ArrayExecution& batch) {
    if (batch.Rows() == ArrayExecution::kMaxRows) batch.Execute();
  };
  for (int item = 1; item <= kItems; ++item) {
    items.AddRow({{"ID", std::int64_t{item}},
                  {"DESCRIPTION", Description(item)},
                  {"BARCODE", "4865" + std::to_string(100000000 + item)},
                  {"ASSET_ACC", std::string(kAccount)},
                  {"CLASS", std::int64_t{item % 14 + 1}}});
    flush(items);
    for (int s = 0; s < kSerialsPerItem; ++s) {
      const std::int64_t serial = std::int64_t{item} * kSerialsPerItem + s;
      serials.AddRow({{"ID", serial}, {"ITEM", std::int64_t{item}}, {"NO", "SN-" + std::to_string(serial)}});
      balances.AddRow({{"ID", serial}, {"ITEM", std::int64_t{item}}, {"SERIAL", serial}, {"QTY", 12.0 + s}, {"PRICE", 2500.5}});
      flush(serials);
      flush(balances);
    }
  }
  items.Execute();
  serials.Execute();
  balances.Execute();
}

// The test schema's balance procedure sorts the rows of each call, which costs more than the
// service itself; the bench's database returns the same rows without the sort, so the figures show
// what the service adds to the query.
constexpr std::string_view kUnsortedBalanceProcedure = R"(
SET TERM ^ ;
ALTER PROCEDURE CALC_ITEMPRICEBAL (ITEM_ID INTEGER, LOCATION_ID INTEGER, BAL_DATE TIMESTAMP, SERIAL_ID INTEGER)
RETURNS (C2QTY DOUBLE PRECISION, PRICE DOUBLE PRECISION)
AS
BEGIN
  FOR SELECT C2QTY, PRICE FROM ITEMPRICEBAL_ROWS
      WHERE ITEM_IDENT = :ITEM_ID
        AND ((:SERIAL_ID IS NULL AND SERIAL_IDENT IS NULL) OR SERIAL_IDENT = :SERIAL_ID)
        AND (VALID_FROM IS NULL OR VALID_FROM <= :BAL_DATE)
      INTO :C2QTY, :PRICE
  DO
    SUSPEND;
END^
SET TERM ; ^
)";

struct ItemBalanceFigures {
  double speed;  // our replies per second over the raw query's
  // Peak resident bytes above idle per reply byte: in the first request, and over all rounds.
  double residentPerReply;
  double residentPerReplyAllRounds;
};

ItemBalanceFigures CompareItemBalance(int rounds) {
  TestServer server;  // KIVOF, the serial-level query
  server.Database()->Run(kUnsortedBalanceProcedure);
  FillItems(server);
  const kivo::test::HeaderList headers = {{"stock_date", "2023/04/25 10:20:30"}, {"asset_acc", std::string(kAccount)}};
  const std::string request = RequestBytes("GET", "/api/calc-itembalance", headers, "");
  const std::string idleRequest =
      RequestBytes("GET", "/api/calc-itembalance", {{"stock_date", "2023/04/25 10:20:30"}, {"asset_acc", "none"}}, "");

  kivo::db::Connection connection(server.DatabaseSettings());
  auto rawQuery = [&] {
    const auto start = Clock::now();
    kivo::db::Query query(connection, kivo::BalanceQueryText(server.settings(), 0));
    query.SetDateTime("STOCK_DATE", kivo::DateTime{2023, 4, 25, 10, 20, 30, 0});
    query.SetString("ASSET_ACC", std::string(kAccount));
    query.Open();
    std::size_t characters = 0;
    for (; !query.Eof(); query.Next()) {
      characters += query.AsString("BARCODE").size() + query.AsString("DESCRIPTION").size() +
                    query.AsString("SERIALNO").size();
      characters += static_cast<std::size_t>(query.AsFloat("C2QTY") + query.AsFloat("PRICE") +
                                             query.AsInteger("ITEM_ID") + query.AsInteger("SERIAL_ID")) & 1;
    }
    if (characters == 0) std::exit(1);
    return Seconds(start);
  };
  std::size_t replyBytes = 0;
  auto reply = [&] {
    const auto start = Clock::now();
    const Fetched fetched = FetchCounting(server.Port(), request);
    const double seconds = Seconds(start);
    if (fetched.status != 200) {
      std::fprintf(stderr, "calc-itembalance failed: %d\n", fetched.status);
      std::exit(1);
    }
    replyBytes = fetched.bodyBytes;
    return seconds;
  };

  // Idle: the module made and connected, the query prepared, the database's pages in its cache.
  // The rows alone, as the data-access layer fetches them, for comparison.
  FetchCounting(server.Port(), idleRequest);
  malloc_trim(0);
  const std::size_t beforeRows = StatusBytes("VmRSS");
  ResetPeakResident();
  rawQuery();
  const std::size_t rowsPeak = StatusBytes("VmHWM");
  malloc_trim(0);
  const std::size_t idle = StatusBytes("VmRSS");
  ResetPeakResident();
  const double first = reply();
  const std::size_t firstPeak = StatusBytes("VmHWM");

  std::vector<double> ours, baseline;
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      ours.push_back(reply());
      baseline.push_back(rawQuery());
    } else {
      baseline.push_back(rawQuery());
      ours.push_back(reply());
    }
  }
  const std::size_t peak = StatusBytes("VmHWM");
  const double oursSeconds = Median(ours);
  const double baselineSeconds = Median(baseline);
  const auto mb = [](std::size_t bytes) { return bytes / 1048576.0; };
  std::printf("itembalance: %d lines, reply %.2f MB; first reply %.1f ms, median %.1f ms; raw query %.1f ms\n",
              kItems * kSerialsPerItem, mb(replyBytes), first * 1e3, oursSeconds * 1e3, baselineSeconds * 1e3);
  std::printf("itembalance: idle resident %.1f MB; peak above idle %.1f MB in the first request, %.1f MB in all;"
              " the raw query's rows alone %.1f MB\n",
              mb(idle), mb(firstPeak - idle), mb(peak - idle), mb(rowsPeak - std::min(rowsPeak, beforeRows)));
  const auto perReplyByte = [&](std::size_t resident) {
    return static_cast<double>(std::max(resident, idle) - idle) / static_cast<double>(replyBytes);
  };
  return {baselineSeconds / oursSeconds, perReplyByte(firstPeak), perReplyByte(peak)};
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::string only = argc > 2 ? argv[2] : "";
  try {
    // The memory figure first, while the process has not yet grown through the upload rounds.
    std::optional<ItemBalanceFigures> itemBalance;
    if (only.empty() || only == "itembalance") itemBalance = CompareItemBalance(rounds);
    std::optional<double> upload;
    if (only.empty() || only == "upload") upload = CompareUpload(rounds);
    if (upload) std::printf("ratio upload_vs_raw_insert %.2f\n", *upload);
    if (itemBalance) {
      std::printf("ratio itembalance_vs_raw_query %.2f\n", itemBalance->speed);
      std::printf("ratio itembalance_peak_resident_over_reply %.2f\n", itemBalance->residentPerReply);
      std::printf("ratio itembalance_peak_resident_over_reply_all_rounds %.2f\n", itemBalance->residentPerReplyAllRounds);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
