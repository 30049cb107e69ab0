// The soak clients: requests over every route of the API, each reply checked against what its
// route may answer, and a ledger of what each client did for the checks after the run.
#pragma once

#include "soak_options.h"
#include "support/http_client.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kivo::soak {

using Clock = std::chrono::steady_clock;

enum class Outcome : std::uint8_t {
  Ok,            // the route's normal reply
  Busy,          // the concurrent-connections 500: every handler slot was taken
  ServiceError,  // the route's own failure reply (the database unreachable, say)
  Violation,     // anything the route never answers: a wrong body, no reply, a crash
};
const char* OutcomeName(Outcome outcome);

enum class Route : std::uint8_t {
  DefaultPage, Test, Intruder, OrderInfo, OrderRating, RateInfo, CalcItemBalance, ItemClass, Accounts,
  Barcodes, LoginUser, Upload, QPayPayment, Vendors, QPayCheck, QPayCancel,
  Count
};
inline constexpr int kRouteCount = static_cast<int>(Route::Count);
const char* RouteName(Route route);
// Whether the route's work needs the database.
bool UsesDatabase(Route route);

struct Verdict {
  Outcome outcome = Outcome::Ok;
  std::string reason;  // what was wrong, or the failure reply's error text
};

inline constexpr std::uint32_t kNoReason = 0xffffffff;

// One request sent; times in seconds from the start of the load.
struct RequestRecord {
  Route route;
  Outcome outcome;
  float start;
  float end;
  std::uint32_t reason;  // index into ClientLedger::reasons, or kNoReason
};

// One stock-take upload: its comment is unique in the run. Times span every attempt.
struct UploadRecord {
  std::string comment;
  int lines = 0;             // the elements with is_checked true
  double quantitySum = 0;    // of those elements
  Outcome outcome = Outcome::Ok;
  double start = 0;
  double end = 0;
};

// One rating request over the client's own lines.
struct RatingRecord {
  std::vector<std::pair<int, int>> lines;  // transaction id, rating
  Outcome outcome = Outcome::Ok;
  double start = 0;
  double end = 0;
};

enum class InvoiceAction : std::uint8_t { Notify, Cancel, Check };

struct InvoiceRecord {
  std::string invoice;
  InvoiceAction action;
  Outcome outcome = Outcome::Ok;
  std::string answer;  // the payment_status of a check
  double start = 0;
  double end = 0;
};

// Everything one client did, in its order.
struct ClientLedger {
  std::vector<RequestRecord> requests;
  std::vector<std::string> reasons;
  std::vector<UploadRecord> uploads;
  std::vector<RatingRecord> ratings;
  std::vector<InvoiceRecord> invoices;
};

struct MixSettings {
  std::uint16_t port = 0;
  std::string user;
  std::string password;
  std::string kivoVersion;
  int uploadLines = 1000;
  Seconds replyTimeout{60};
  Clock::time_point origin;  // the start of the load
};

class SoakClient {
 public:
  SoakClient(int index, const MixSettings& settings);

  // Sends one request after another until `until`. A request refused for the concurrency limit is
  // sent again after a pause of 25 to 100 ms, as a well-behaved client would.
  void Run(Clock::time_point until);

  ClientLedger& Ledger() { return ledger_; }

 private:
  struct Exchange;

  Exchange Next();
  Exchange DefaultPage();
  Exchange Test();
  Exchange Intruder();
  Exchange OrderInfo();
  Exchange OrderRating();
  Exchange RateInfo();
  Exchange CalcItemBalance();
  Exchange ItemClass();
  Exchange Accounts();
  Exchange Barcodes();
  Exchange LoginUser();
  Exchange Upload();
  Exchange QPayPayment();
  Exchange Vendors();
  Exchange QPayCheck();
  Exchange QPayCancel();

  Verdict Perform(const Exchange& exchange) const;
  double Now() const;
  void Record(Route route, const Verdict& verdict, double start, double end);
  std::string Authorization() const;

  const int index_;
  const MixSettings& settings_;
  std::mt19937 random_;
  int sequence_ = 0;
  ClientLedger ledger_;
};

}  // namespace kivo::soak
