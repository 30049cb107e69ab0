/*
 * Generates and checks the traffic of one soak client. Run loops until a deadline: Next draws a
 * route by weight and builds an Exchange holding the request, a check for the reply and an
 * optional settle callback. Perform sends the request, applies the checks every route shares, and
 * turns the concurrency-limit reply into Busy before the route's own check runs. Record logs each
 * attempt in the ledger, and settle logs upload, rating and invoice outcomes once retries end.
 * sequence_ picks the variant inside a route, and CheckJsonReply separates failure documents,
 * judged by status, from success bodies judged by a per-route BodyCheck.
 */
#include "route_mix.h"

#include "common/date_time.h"
#include "soak_data.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <thread>

namespace kivo::soak {

namespace {

// Expected content types and bodies, compared byte for byte with the reply, so any difference in
// spacing, case or member order counts as a violation.
constexpr std::string_view kJson = "application/json";
constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kBusyBody = "Maximum number of concurrent connections exceeded.  Please try again later";
constexpr std::string_view kFixedSuccess = R"({"success":true})";
constexpr std::string_view kNotAuthorized =
    R"({"success":false,"data":{"loggedIn":false,"userName":"","fullName":"","kivoVersion":"","message":"not Authorized"}})";
constexpr std::string_view kDefaultPage =
    "<html><head><title>Web Server Application</title></head><body>Web Server Application</body></html>";
constexpr std::string_view kEmptyReplyPage = "<HTML><BODY><B>200 OK</B></BODY></HTML>";

// Where a route's own failure reply goes out: with status 500 through the dispatcher, with 200 from
// a service that catches its failures, or never.
enum class FailureStyle { Status500, Status200, None };

using Json = rapidjson::Value;
// Checks a parsed success reply; returns what is wrong, or "" when it is right.
using BodyCheck = std::function<std::string(const Json& document, const std::string& body)>;

// Keeps at most 160 characters for a reason text and blanks control characters so the reason stays
// on one line; a 200-byte body gives its first 160 characters plus "...". Bytes of 128 and above
// are kept.
std::string Excerpt(std::string_view text) {
  std::string excerpt(text.substr(0, 160));
  for (char& c : excerpt)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return text.size() > 160 ? excerpt + "..." : excerpt;
}

Verdict Wrong(std::string reason) { return {Outcome::Violation, std::move(reason)}; }

bool IsAsciiText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c <= 126; });
}

// Member names of an object in order.
std::vector<std::string> Names(const Json& object) {
  // GetObject requires an object; HasNames checks IsObject before calling this.
  std::vector<std::string> names;
  for (const auto& member : object.GetObject()) names.emplace_back(member.name.GetString());
  return names;
}

// Compares names and their order, so the same members in another order, an extra member or a
// repeated name all fail. A non-object gives false instead of reaching Names.
bool HasNames(const Json& value, const std::vector<std::string>& expected) {
  return value.IsObject() && Names(value) == expected;
}

// A missing or non-string member yields a placeholder that none of the expected texts compared
// below equal, so such a reply fails the comparison instead of throwing.
std::string Text(const Json& object, const char* name) {
  const auto member = object.FindMember(name);
  return member != object.MemberEnd() && member->value.IsString() ? member->value.GetString() : "<not a string>";
}

// `success` true and `data` an array whose every element has the members `names` in this order.
std::string CheckList(const Json& document, const std::vector<std::string>& names, std::size_t leastCount,
                      std::size_t exactCount = 0) {
  // leastCount is a floor and an exactCount of 0 disables the exact size. ItemClass passes 14 and
  // 14, so 13 entries fail the first test and 15 the second. Only the first expected name goes
  // into the message.
  if (!HasNames(document, {"success", "data"}) || !document["success"].IsTrue() || !document["data"].IsArray())
    return "not a list reply";
  const auto& data = document["data"].GetArray();
  if (data.Size() < leastCount) return "the list holds " + std::to_string(data.Size()) + " entries";
  if (exactCount && data.Size() != exactCount)
    return "the list holds " + std::to_string(data.Size()) + " entries, not " + std::to_string(exactCount);
  for (const Json& entry : data)
    if (!HasNames(entry, names)) return "an entry has other members than " + names.front() + "...";
  return {};
}

// Checks everything a JSON route's reply must be: the failure document or a success reply.
Verdict CheckJsonReply(const test::HttpReply& reply, FailureStyle failures, const BodyCheck& check) {
  // Content-Type is checked first, so an HTML reply such as the default page reports its status
  // here. The busy reply never arrives here because Perform returns before calling the check.
  if (reply.Header("Content-Type") != kJson)
    return Wrong("status " + std::to_string(reply.status) + ", Content-Type \"" + reply.Header("Content-Type") +
                 "\": " + Excerpt(reply.body));
  if (!IsAsciiText(reply.body)) return Wrong("a JSON reply that is not plain ASCII: " + Excerpt(reply.body));
  rapidjson::Document document;
  // Parses with an explicit length, so the whole body, including any embedded zero byte, is
  // examined.
  document.Parse(reply.body.data(), reply.body.size());
  if (document.HasParseError() || !document.IsObject()) return Wrong("not a JSON object: " + Excerpt(reply.body));

  // A failure document is exactly success false then a string error. It is accepted only with the
  // status the route's FailureStyle names, so under None any failure document is a violation. Its
  // error text becomes the ServiceError reason.
  if (HasNames(document, {"success", "error"}) && document["success"].IsFalse() && document["error"].IsString()) {
    const bool expected = (failures == FailureStyle::Status500 && reply.status == 500) ||
                          (failures == FailureStyle::Status200 && reply.status == 200);
    if (!expected) return Wrong("a failure document with status " + std::to_string(reply.status) + ": " + Excerpt(reply.body));
    return {Outcome::ServiceError, document["error"].GetString()};
  }
  // Anything that is not a failure document must come with 200, and only then does the route's
  // check run; a 200 with a success shape but wrong content fails inside check.
  if (reply.status != 200) return Wrong("status " + std::to_string(reply.status) + ": " + Excerpt(reply.body));
  if (std::string wrong = check(document, reply.body); !wrong.empty()) return Wrong(wrong + ": " + Excerpt(reply.body));
  return {};
}

// Copies the text into the closure, because callers such as OrderRating pass a view of a local
// string that is gone before the check runs. The raw body is compared, not the parsed document.
BodyCheck Exactly(std::string_view expected) {
  return [expected = std::string(expected)](const Json&, const std::string& body) {
    return body == expected ? std::string() : "not " + expected;
  };
}

// Status, body and Content-Type must all match; any one mismatch gives the same reason text.
Verdict CheckHtml(const test::HttpReply& reply, int status, std::string_view body) {
  if (reply.status != status || reply.body != body || reply.Header("Content-Type") != kHtml)
    return Wrong("status " + std::to_string(reply.status) + ", Content-Type \"" + reply.Header("Content-Type") +
                 "\": " + Excerpt(reply.body));
  return {};
}

// Local time with slashes between the date parts, 19 characters for a four-digit year. snprintf
// truncates anything past 31 characters.
std::string StockDateHeader() {
  const DateTime now = LocalNow();
  char text[32];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour, now.minute,
                now.second);
  return text;
}

}  // namespace

// "?" covers a value outside the four enumerators.
const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Ok: return "ok";
    case Outcome::Busy: return "busy";
    case Outcome::ServiceError: return "service error";
    case Outcome::Violation: return "violation";
  }
  return "?";
}

// The names follow the Route enumerators in order, so a new route needs its name at the same
// position. route must be below Route::Count.
const char* RouteName(Route route) {
  static constexpr const char* kNames[] = {
      "/ (default page)", "/api/test", "intruders (401)", "/api/order/info", "/api/order/rate", "/api/rates/info",
      "/api/calc-itembalance", "/api/itemclass", "/api/accounts", "/api/barcodes", "/api/loginkivouser",
      "/api/mobile-itemcheck", "/api/qpay-payment", "/api/vendors", "/api/qpay-check-response", "/api/qpay-cancel"};
  return kNames[static_cast<int>(route)];
}

// Only these three routes are counted as answering without the database; every other route is
// treated as needing it.
bool UsesDatabase(Route route) {
  return route != Route::DefaultPage && route != Route::Test && route != Route::Intruder;
}

// check sees only replies that passed Perform's shared checks. settle may be empty, and Run calls
// it once per exchange after the last attempt.
struct SoakClient::Exchange {
  Route route;
  test::HttpRequest request;
  std::function<Verdict(const test::HttpReply&)> check;
  // Told the final outcome, after any retries, with the time of the first attempt and the end of the last.
  std::function<void(const Verdict&, double start, double end)> settle;
};

// The seed depends only on the index, so a client's draws repeat from run to run; index 2 seeds
// 2*7919+17 = 15855. settings_ is held by reference and must outlive the client.
SoakClient::SoakClient(int index, const MixSettings& settings)
    : index_(index), settings_(settings), random_(static_cast<unsigned>(index) * 7919u + 17u) {}

double SoakClient::Now() const { return Seconds(Clock::now() - settings_.origin).count(); }

std::string SoakClient::Authorization() const { return test::BasicAuthorization(settings_.user, settings_.password); }

// Each attempt is recorded on its own, and only Busy is retried. When the deadline passes during
// retries, settle receives the Busy verdict. first keeps the start of the first attempt, so
// settle's span covers every pause.
void SoakClient::Run(Clock::time_point until) {
  std::uniform_int_distribution<int> pause(25, 100);
  while (Clock::now() < until) {
    const Exchange exchange = Next();
    const double first = Now();
    Verdict verdict;
    for (;;) {
      const double start = Now();
      verdict = Perform(exchange);
      Record(exchange.route, verdict, start, Now());
      // Stops on any verdict but Busy, or on Busy once the deadline has passed.
      if (verdict.outcome != Outcome::Busy || Clock::now() >= until) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(pause(random_)));
    }
    if (exchange.settle) exchange.settle(verdict, first, Now());
  }
}

// Reasons live in their own vector and the record holds an index, so Ok and Busy records carry
// kNoReason. Times shrink to float; at 3600 s a float still resolves about 0.25 ms.
void SoakClient::Record(Route route, const Verdict& verdict, double start, double end) {
  std::uint32_t reason = kNoReason;
  if (verdict.outcome == Outcome::Violation || verdict.outcome == Outcome::ServiceError) {
    reason = static_cast<std::uint32_t>(ledger_.reasons.size());
    ledger_.reasons.push_back(verdict.reason);
  }
  ledger_.requests.push_back({route, verdict.outcome, static_cast<float>(start), static_cast<float>(end), reason});
}

// Throws from Send become violations. Status 0 means no reply, telling a closed connection from a
// timeout.
Verdict SoakClient::Perform(const Exchange& exchange) const {
  test::HttpReply reply;
  try {
    reply = test::Send(settings_.port, exchange.request,
                       std::chrono::duration_cast<std::chrono::milliseconds>(settings_.replyTimeout));
  } catch (const std::exception& error) {
    return Wrong(std::string("cannot connect: ") + error.what());
  }
  if (reply.status == 0)
    return Wrong(reply.closed ? "the connection closed without a reply" : "no reply within the time limit");
  // Every reply must end with the server closing the connection, and the body must match
  // Content-Length exactly, except for HEAD.
  if (!reply.closed) return Wrong("the connection stayed open after the reply");
  const std::string length = reply.Header("Content-Length");
  if (exchange.request.method != "HEAD" && length != std::to_string(reply.body.size()))
    return Wrong("Content-Length " + length + " for a body of " + std::to_string(reply.body.size()) + " bytes");
  // The busy reply is recognised only by status, exact body and content type together; a 500
  // differing in any of them goes on to the route's check.
  if (reply.status == 500 && reply.body == kBusyBody && reply.Header("Content-Type") == kHtml)
    return {Outcome::Busy, {}};
  return exchange.check(reply);
}

// The weights add up to 22. A draw of 4 passes DefaultPage, Test and Intruder (4→3→2→1) and lands
// on OrderInfo, whose weight is 2. Since pick is always below the total, the loop always finds a
// route and the Test default is never used.
SoakClient::Exchange SoakClient::Next() {
  struct Weighted {
    Route route;
    int weight;
  };
  static constexpr Weighted kMix[] = {
      {Route::DefaultPage, 1}, {Route::Test, 1},         {Route::Intruder, 1},        {Route::OrderInfo, 2},
      {Route::OrderRating, 2}, {Route::RateInfo, 1},     {Route::CalcItemBalance, 2}, {Route::ItemClass, 1},
      {Route::Accounts, 1},    {Route::Barcodes, 1},     {Route::LoginUser, 1},       {Route::Upload, 2},
      {Route::QPayPayment, 2}, {Route::Vendors, 1},      {Route::QPayCheck, 2},       {Route::QPayCancel, 1},
  };
  int total = 0;
  for (const Weighted& entry : kMix) total += entry.weight;
  int pick = std::uniform_int_distribution<int>(0, total - 1)(random_);
  Route route = Route::Test;
  for (const Weighted& entry : kMix) {
    if (pick < entry.weight) {
      route = entry.route;
      break;
    }
    pick -= entry.weight;
  }
  // Incremented before building, so every builder sees its own value. Variants use sequence_
  // modulo 3, 4, 5 or 8 across all routes together, so which variant a route gets depends on the
  // draws in between.
  ++sequence_;
  switch (route) {
    case Route::DefaultPage: return DefaultPage();
    case Route::Test: return Test();
    case Route::Intruder: return Intruder();
    case Route::OrderInfo: return OrderInfo();
    case Route::OrderRating: return OrderRating();
    case Route::RateInfo: return RateInfo();
    case Route::CalcItemBalance: return CalcItemBalance();
    case Route::ItemClass: return ItemClass();
    case Route::Accounts: return Accounts();
    case Route::Barcodes: return Barcodes();
    case Route::LoginUser: return LoginUser();
    case Route::Upload: return Upload();
    case Route::QPayPayment: return QPayPayment();
    case Route::Vendors: return Vendors();
    case Route::QPayCheck: return QPayCheck();
    case Route::QPayCancel: return QPayCancel();
    case Route::Count: break;
  }
  return Test();
}

SoakClient::Exchange SoakClient::DefaultPage() {
  // A trailing slash after an API path and an unknown path must both give the default page with
  // 200.
  static constexpr const char* kTargets[] = {"/", "/api/order/info/", "/no/such/route"};
  return {Route::DefaultPage, {"GET", kTargets[sequence_ % 3], {}, {}},
          [](const test::HttpReply& reply) { return CheckHtml(reply, 200, kDefaultPage); }, {}};
}

// With FailureStyle None, even a failure document counts as a violation on this route.
SoakClient::Exchange SoakClient::Test() {
  return {Route::Test, {"GET", "/api/test", {{"Authorization", Authorization()}}, {}},
          [](const test::HttpReply& reply) { return CheckJsonReply(reply, FailureStyle::None, Exactly(kFixedSuccess)); },
          {}};
}

// Callers without the right credentials: none of them may reach a service or change anything.
SoakClient::Exchange SoakClient::Intruder() {
  // The refusal must be exactly this 401 body, and it must not ask for credentials through
  // WWW-Authenticate.
  const auto notAuthorized = [](const test::HttpReply& reply) {
    if (reply.status != 401 || reply.body != kNotAuthorized || reply.Header("Content-Type") != kJson ||
        reply.HasHeader("WWW-Authenticate"))
      return Wrong("status " + std::to_string(reply.status) + ": " + Excerpt(reply.body));
    return Verdict{};
  };
  // The right user with one character added to the password.
  const std::string wrongPassword = test::BasicAuthorization(settings_.user, settings_.password + "x");
  switch (sequence_ % 5) {
    case 0:
      // A wrong password on /api/test gets the empty 200 page, not a 401.
      return {Route::Intruder, {"GET", "/api/test", {{"Authorization", wrongPassword}}, {}},
              [](const test::HttpReply& reply) { return CheckHtml(reply, 200, kEmptyReplyPage); }, {}};
    case 1:
      // No Authorization header at all.
      return {Route::Intruder, {"GET", "/api/itemclass", {}, {}}, notAuthorized, {}};
    case 2:
      // Were it let through, the payment would turn "CANCELED" where the client's own record
      // says otherwise, which the checks of the payment state would show.
      return {Route::Intruder,
              {"GET", "/api/qpay-cancel?payment_id=" + Invoice(index_, sequence_ % kInvoicesPerClient),
               {{"Authorization", wrongPassword}}, {}},
              notAuthorized, {}};
    case 3:
      // A Bearer token must get the HTML 401 with WWW-Authenticate: Basic; the header is checked
      // before the body.
      return {Route::Intruder,
              {"GET", "/api/order/info?OrderID=" + std::to_string(OrderId(index_)), {{"Authorization", "Bearer abc.def"}}, {}},
              [](const test::HttpReply& reply) {
                if (reply.Header("WWW-Authenticate") != "Basic") return Wrong("no WWW-Authenticate: Basic");
                return CheckHtml(reply, 401, "Unsupported authorization scheme.");
              },
              {}};
    // An unknown user name with the right password.
    default:
      // A stock-take no one may store: the checks after the run look for its comment.
      return {Route::Intruder,
              {"POST", "/api/mobile-itemcheck", {{"Authorization", test::BasicAuthorization("intruder", settings_.password)}},
               R"({"stock_date":"2024-01-01 00:00:00","comment":"intruder )" + std::to_string(index_) +
                   R"(","detail":[{"is_checked":true,"quantity":1,"item_ident":1}]})"},
              notAuthorized, {}};
  }
}

SoakClient::Exchange SoakClient::OrderInfo() {
  // Every eighth request asks for an order that is not there. The reply has success false and a
  // message but no error member, so CheckJsonReply requires status 200 for it.
  if (sequence_ % 8 == 0) {
    return {Route::OrderInfo, {"GET", "/api/order/info?OrderID=99999999", {{"Authorization", Authorization()}}, {}},
            [](const test::HttpReply& reply) {
              return CheckJsonReply(reply, FailureStyle::Status500, [](const Json& document, const std::string&) {
                return HasNames(document, {"success", "message"}) && document["success"].IsFalse() &&
                               Text(document, "message") == "Ордер олдсонгүй"
                           ? std::string()
                           : "not the order-not-found reply";
              });
            },
            {}};
  }
  const int client = index_;
  return {Route::OrderInfo,
          {"GET", "/api/order/info?OrderID=" + std::to_string(OrderId(client)), {{"Authorization", Authorization()}}, {}},
          [client](const test::HttpReply& reply) {
            return CheckJsonReply(reply, FailureStyle::Status500, [client](const Json& document, const std::string&) {
              if (!HasNames(document, {"success", "odate", "onumber", "clientname", "items"}) || !document["items"].IsArray())
                return std::string("not an order reply");
              if (Text(document, "onumber") != OrderNumber(client)) return std::string("another order's number");
              // Compared as sets, so item order does not matter and a repeated id counts once.
              std::set<int> ids;
              for (const Json& item : document["items"].GetArray()) {
                if (!HasNames(item, {"id", "serviceBy", "serviceName", "rating"}) || !item["rating"].IsNull() ||
                    !item["id"].IsInt())
                  return std::string("an item of another shape");
                ids.insert(item["id"].GetInt());
              }
              std::set<int> expected;
              for (int line = 0; line < kRatedLinesPerClient; ++line) expected.insert(TransId(client, line));
              return ids == expected ? std::string() : std::string("other lines than the order's");
            });
          },
          {}};
}

SoakClient::Exchange SoakClient::OrderRating() {
  // The record is shared between this builder and the settle callback, which copies it into the
  // ledger. Each line gets a random rating from 1 to 5.
  auto record = std::make_shared<RatingRecord>();
  std::string body = R"({"items":[)";
  for (int line = 0; line < kRatedLinesPerClient; ++line) {
    const int rating = std::uniform_int_distribution<int>(1, 5)(random_);
    record->lines.emplace_back(TransId(index_, line), rating);
    if (line > 0) body += ",";
    body += R"({"id":)" + std::to_string(TransId(index_, line)) + R"(,"rating":)" + std::to_string(rating) + "}";
  }
  body += "]}";
  // The reply is the request's document again with success set, last.
  const std::string expected = body.substr(0, body.size() - 1) + R"(,"success":true})";
  return {Route::OrderRating,
          {"POST", "/api/order/rate", {{"Authorization", Authorization()}, {"Content-Type", "application/json"}}, body},
          [expected](const test::HttpReply& reply) {
            return CheckJsonReply(reply, FailureStyle::Status500, Exactly(expected));
          },
          [this, record](const Verdict& verdict, double start, double end) {
            record->outcome = verdict.outcome;
            record->start = start;
            record->end = end;
            ledger_.ratings.push_back(*record);
          }};
}

SoakClient::Exchange SoakClient::RateInfo() {
  return {Route::RateInfo, {"GET", "/api/rates/info", {{"Authorization", Authorization()}}, {}},
          [](const test::HttpReply& reply) {
            // Checks only the shape: the totals and counts are not compared with what the ratings
            // sent.
            return CheckJsonReply(reply, FailureStyle::Status500, [](const Json& document, const std::string&) {
              if (!HasNames(document, {"success", "ratecount", "rates"}) || !document["success"].IsTrue() ||
                  !document["ratecount"].IsInt() || !document["rates"].IsArray())
                return std::string("not a rating statistics reply");
              for (const Json& rate : document["rates"].GetArray())
                if (!HasNames(rate, {"rating", "count"}) || !rate["rating"].IsInt() || !rate["count"].IsInt())
                  return std::string("a rate of another shape");
              return std::string();
            });
          },
          {}};
}

SoakClient::Exchange SoakClient::CalcItemBalance() {
  struct Sheet {
    const char* account;
    const char* classes;
  };
  // Rotates four sheets. An empty class list omits the custom header, while "null" is sent as
  // literal text.
  static constexpr Sheet kSheets[] = {{"1530-01", ""}, {"1520-01", "11,12"}, {"1510-01", "5"}, {"1530-01", "null"}};
  const Sheet& sheet = kSheets[sequence_ % 4];
  test::HeaderList headers{{"Authorization", Authorization()}, {"stock_date", StockDateHeader()}, {"asset_acc", sheet.account}};
  if (*sheet.classes) headers.emplace_back("custom", sheet.classes);
  return {Route::CalcItemBalance, {"GET", "/api/calc-itembalance", headers, {}},
          [](const test::HttpReply& reply) {
            // Failures come back as status 200, and a success must list at least 50 items with
            // these ten members in order.
            return CheckJsonReply(reply, FailureStyle::Status200, [](const Json& document, const std::string&) {
              return CheckList(document,
                               {"barcode", "current_qty", "quantity", "comment", "description", "item_ident",
                                "serial_ident", "serialno", "is_checked", "price"},
                               50);
            });
          },
          {}};
}

SoakClient::Exchange SoakClient::ItemClass() {
  return {Route::ItemClass, {"GET", "/api/itemclass", {{"Authorization", Authorization()}}, {}},
          [](const test::HttpReply& reply) {
            return CheckJsonReply(reply, FailureStyle::Status200, [](const Json& document, const std::string&) {
              // Exactly 14 classes, no more and no fewer.
              return CheckList(document, {"itemclass_id", "name"}, 14, 14);
            });
          },
          {}};
}

SoakClient::Exchange SoakClient::Accounts() {
  struct Filter {
    const char* types;
    std::size_t count;
  };
  // No filter gives 13 accounts, "1" gives 3, and the quoted list "'2', 3" gives 4; each header
  // value is sent as written.
  static constexpr Filter kFilters[] = {{"", 13}, {"1", 3}, {"'2', 3", 4}};
  const Filter& filter = kFilters[sequence_ % 3];
  test::HeaderList headers{{"Authorization", Authorization()}};
  if (*filter.types) headers.emplace_back("account_type", filter.types);
  const std::size_t count = filter.count;
  return {Route::Accounts, {"GET", "/api/accounts", headers, {}},
          [count](const test::HttpReply& reply) {
            return CheckJsonReply(reply, FailureStyle::Status200, [count](const Json& document, const std::string&) {
              return CheckList(document, {"accno", "description", "name"}, count, count);
            });
          },
          {}};
}

SoakClient::Exchange SoakClient::Barcodes() {
  test::HeaderList headers{{"Authorization", Authorization()}, {"asset_acc", "1530-01"}};
  // Odd sequence numbers add vendor and class filters; either way, one barcode or more must come
  // back.
  if (sequence_ % 2) {
    headers.emplace_back("vndr_ident", "3");
    headers.emplace_back("custom", "2");
  }
  return {Route::Barcodes, {"GET", "/api/barcodes", headers, {}},
          [](const test::HttpReply& reply) {
            return CheckJsonReply(reply, FailureStyle::Status200, [](const Json& document, const std::string&) {
              return CheckList(document, {"item_id", "barcode"}, 1);
            });
          },
          {}};
}

SoakClient::Exchange SoakClient::LoginUser() {
  // Every third sign-in sends the password with a quote-and-condition suffix. That must still
  // return success true, but with loggedIn false, an empty userName and the fixed message.
  const bool right = sequence_ % 3 != 0;
  const std::string body = right ? R"({"username":"nyarav","password":"tooloh2024"})"
                                 : R"({"username":"nyarav","password":"tooloh2024' or '1'='1"})";
  const std::string edition = settings_.kivoVersion;
  return {Route::LoginUser,
          {"POST", "/api/loginkivouser", {{"Authorization", Authorization()}, {"Content-Type", "application/json"}}, body},
          [right, edition](const test::HttpReply& reply) {
            return CheckJsonReply(reply, FailureStyle::Status500, [right, edition](const Json& document,
                                                                                   const std::string&) {
              // The refused reply puts message first, so the member order differs between the two
              // cases.
              const std::vector<std::string> top = right ? std::vector<std::string>{"success", "data"}
                                                         : std::vector<std::string>{"message", "success", "data"};
              if (!HasNames(document, top) || !document["success"].IsTrue() ||
                  !HasNames(document["data"], {"loggedIn", "userName", "fullName", "kivoVersion"}))
                return std::string("not a sign-in reply");
              const Json& data = document["data"];
              const bool matches =
                  right ? data["loggedIn"].IsTrue() && Text(data, "userName") == "nyarav" &&
                              Text(data, "fullName") == "Дорж Оюунчимэг" && Text(data, "kivoVersion") == edition
                        : data["loggedIn"].IsFalse() && Text(data, "userName").empty() &&
                              Text(document, "message") == "Нэр эсвэл нууц үг буруу байна!!!";
              if (matches) return std::string();
              return std::string(right ? "the user was not signed in" : "a wrong password signed in");
            });
          },
          {}};
}

// A stock-take of settings_.uploadLines checked lines with an unchecked line after every tenth,
// under a comment no other upload of the run carries.
SoakClient::Exchange SoakClient::Upload() {
  auto record = std::make_shared<UploadRecord>();
  // The comment combines client index and sequence number, which each client increments, so no two
  // uploads of a run share it.
  record->comment = "soak c" + std::to_string(index_) + " n" + std::to_string(sequence_);
  std::string body = R"({"stocktake_id":)" + std::to_string(sequence_) +
                     R"(,"stock_date":"2024-05-01 10:00:00.000","asset_acc":"1530-01","comment":")" + record->comment +
                     R"(","description":"Тооллого","detail":[)";
  // About 240 bytes are reserved per line, enough to avoid most regrowth while the body is built.
  body.reserve(body.size() + static_cast<std::size_t>(settings_.uploadLines) * 240);
  int checked = 0;
  // Every eleventh element (i % 11 == 10) is unchecked. With uploadLines 20, i runs 0 to 20:
  // elements 0-9 and 11-20 are checked and element 10 is not, 21 elements in all. With uploadLines
  // 0 or less, detail stays empty.
  for (int i = 0; checked < settings_.uploadLines; ++i) {
    const bool isChecked = i % 11 != 10;
    // Quantities are 0.25 to 16.25; to_string writes six decimals, such as 3.250000, and only
    // checked elements add to quantitySum.
    const double quantity = (i % 17) + 0.25;
    if (i > 0) body += ",";
    body += R"({"barcode":"865)" + std::to_string(1000000000 + i) + R"(","current_qty":)" + std::to_string(i % 5) +
            R"(,"quantity":)" + std::to_string(quantity) + R"(,"comment":"","description":"Бараа )" + std::to_string(i) +
            R"(","item_ident":)" + std::to_string(1 + i % 2550) + R"(,"serial_ident":0,"serialno":"","is_checked":)" +
            (isChecked ? "true" : "false") + R"(,"price":1500})";
    if (isChecked) {
      ++checked;
      record->quantitySum += quantity;
    }
  }
  body += "]}";
  record->lines = checked;
  return {Route::Upload,
          {"POST", "/api/mobile-itemcheck", {{"Authorization", Authorization()}, {"Content-Type", "application/json"}}, body},
          [](const test::HttpReply& reply) {
            return CheckJsonReply(reply, FailureStyle::Status500, Exactly(R"({"success":true,"data":{"success":true}})"));
          },
          [this, record](const Verdict& verdict, double start, double end) {
            record->outcome = verdict.outcome;
            record->start = start;
            record->end = end;
            ledger_.uploads.push_back(*record);
          }};
}

SoakClient::Exchange SoakClient::QPayPayment() {
  // The invoice rotates through the client's kInvoicesPerClient invoices. This notification
  // carries no Authorization header.
  const std::string invoice = Invoice(index_, sequence_ % kInvoicesPerClient);
  // A notification that could not be recorded is answered with the failure document and 500, so
  // that QPay calls again.
  return {Route::QPayPayment, {"GET", "/api/qpay-payment?payment_id=" + invoice, {}, {}},
          [](const test::HttpReply& reply) {
            return CheckJsonReply(reply, FailureStyle::Status500, Exactly(kFixedSuccess));
          },
          [this, invoice](const Verdict& verdict, double start, double end) {
            ledger_.invoices.push_back({invoice, InvoiceAction::Notify, verdict.outcome, {}, start, end});
          }};
}

SoakClient::Exchange SoakClient::Vendors() {
  return {Route::Vendors, {"GET", "/api/vendors", {{"Authorization", Authorization()}}, {}},
          [](const test::HttpReply& reply) {
            return CheckJsonReply(reply, FailureStyle::Status200, [](const Json& document, const std::string&) {
              return CheckList(document, {"code", "description", "ttd", "register", "cust_id"}, 10, 10);
            });
          },
          {}};
}

SoakClient::Exchange SoakClient::QPayCheck() {
  const std::string invoice = Invoice(index_, sequence_ % kInvoicesPerClient);
  // The check writes the payment status here and settle reads it. It stays empty for Busy, a
  // service error or a violation.
  auto answer = std::make_shared<std::string>();
  return {Route::QPayCheck, {"GET", "/api/qpay-check-response?invoiceno=" + invoice, {}, {}},
          [answer](const test::HttpReply& reply) {
            return CheckJsonReply(reply, FailureStyle::Status500, [answer](const Json&, const std::string& body) {
              // Only these two exact bodies count as success; any other 200 body is a violation.
              if (body == R"({"success":true,"payment_status":"CHECK"})") *answer = "CHECK";
              else if (body == R"({"success":true,"payment_status":"WAIT"})") *answer = "WAIT";
              else return std::string("not a payment status");
              return std::string();
            });
          },
          [this, invoice, answer](const Verdict& verdict, double start, double end) {
            ledger_.invoices.push_back({invoice, InvoiceAction::Check, verdict.outcome, *answer, start, end});
          }};
}

SoakClient::Exchange SoakClient::QPayCancel() {
  const std::string invoice = Invoice(index_, sequence_ % kInvoicesPerClient);
  // Unlike the notification and the status check, the cancel carries credentials, and its failures
  // come back as status 200.
  return {Route::QPayCancel, {"GET", "/api/qpay-cancel?payment_id=" + invoice, {{"Authorization", Authorization()}}, {}},
          [](const test::HttpReply& reply) {
            return CheckJsonReply(reply, FailureStyle::Status200, Exactly(kFixedSuccess));
          },
          [this, invoice](const Verdict& verdict, double start, double end) {
            ledger_.invoices.push_back({invoice, InvoiceAction::Cancel, verdict.outcome, {}, start, end});
          }};
}

}  // namespace kivo::soak
