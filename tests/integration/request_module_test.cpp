// The request-handling module through real sockets: routes, the Basic check, the test route, the
// default page, the dispatcher's error path and the module pool.
#include "request/route_table.h"
#include "request/webModule.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <utility>

namespace kivo {
namespace {

using test::HttpReply;
using test::HttpRequest;
using test::TestServer;
using test::TestServerOptions;

// The HTML page served when no route matches the method and path.
constexpr std::string_view kDefaultPage =
    "<html><head><title>Web Server Application</title></head><body>Web Server Application</body></html>";
// The 401 document sent when Basic credentials are present but wrong, missing, or when no password
// is configured.
constexpr std::string_view kNotAuthorized =
    R"({"success":false,"data":{"loggedIn":false,"userName":"","fullName":"","kivoVersion":"","message":"not Authorized"}})";

// Every service of the route table answers with the name of the action that called it.
template <std::size_t Index>
void NameTheAction(Twebdm&, const http::Request&, std::string& reply) {
  // Each instantiation reads the action of route Index, so the reply names exactly the route whose
  // service was called, for example {"action":"itemclass"}.
  reply = R"({"action":")" + std::string(Routes()[Index].action) + R"("})";
}

// Counts SlowService calls that are currently sleeping. It is shared by every server in this
// program, and the concurrency test waits for it to reach 32.
std::atomic<int> slowServicesRunning{0};

void SlowService(Twebdm&, const http::Request&, std::string& reply) {
  ++slowServicesRunning;
  // The 1.5-second sleep keeps 32 calls busy long enough for a 33rd request to arrive while none
  // has finished.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  --slowServicesRunning;
  reply = R"({"success":true})";
}

void FailingService(Twebdm&, const http::Request&, std::string&) {
  // The message carries a CRLF and UTF-8 bytes, so the tests can check that the error document
  // escapes them while the log keeps them raw.
  throw std::runtime_error("first line\r\nsecond line: \xD0\x90\xD0\xBB\xD0\xB4\xD0\xB0\xD0\xB0");
}

template <std::size_t... I>
ServiceRegistry EchoRegistry(std::index_sequence<I...>) {
  ServiceRegistry registry;
  ((Routes()[I].handler == RouteHandler::OrderInfo ? (void)(registry.services[std::string(Routes()[I].action)] = &NameTheAction<I>) : void()), ...);
  registry.services["rateinfo"] = &SlowService;
  registry.services["vendors"] = &FailingService;
  registry.services.erase("barcodes");  // a route whose service is missing
  return registry;
}

const ServiceRegistry& TestRegistry() {
  // Built once and kept for the whole program. The sequence visits the first 15 routes, so
  // Routes() must hold at least 15 entries or the fold indexes past its end.
  static const ServiceRegistry registry = EchoRegistry(std::make_index_sequence<15>{});
  return registry;
}

TestServerOptions WithoutDatabase() {
  TestServerOptions options;
  options.reachableDatabase = false;  // no test here touches the database
  options.registry = &TestRegistry();
  return options;
}

class RequestModuleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = std::make_unique<TestServer>(WithoutDatabase()); }
  static void TearDownTestSuite() { server.reset(); }
  static inline std::unique_ptr<TestServer> server;
};

TEST_F(RequestModuleTest, RoutesChooseTheFirstMatchingActionOrTheDefaultPage) {
  struct Case {
    std::string method;
    std::string target;
    test::HeaderList headers;
    std::string expected;  // the action's name, or "default"
  };
  // Matching ignores the query string and the letter case of the path. The override headers are
  // honoured, whatever their name's case and with a lowercase value, but only on a POST.
  const Case cases[] = {
      {"GET", "/api/order/info?OrderID=1", {}, "orderinfo"},
      {"GET", "/API/ORDER/INFO", {}, "orderinfo"},
      {"GET", "/api/order/info/", {}, "default"},   // a trailing slash is another path
      {"POST", "/api/order/info", {}, "default"},   // the route wants GET
      {"GET", "/api/loginkivouser", {}, "default"}, // the route wants POST
      {"POST", "/api/loginkivouser", {}, "loginkivouser"},
      {"DELETE", "/api/itemclass", {}, "itemclass"},  // any method
      {"BREW", "/api/accounts", {}, "accounts"},      // an unknown word matches only "any"
      {"GET", "/api/nothing-here", {}, "default"},
      {"GET", "/", {}, "default"},
      {"GET", "/api/%6Frder/rate", {}, "default"},
      {"POST", "/api/%6Frder/rate", {}, "orderrating"},  // the path is decoded before matching
      {"POST", "/api/order/info", {{"X-HTTP-Method-Override", "get"}}, "orderinfo"},
      {"POST", "/api/order/info", {{"X-HTTP-Method", "GET"}}, "orderinfo"},
      {"POST", "/api/order/info", {{"X-METHOD-OVERRIDE", "GET"}}, "orderinfo"},
      {"PUT", "/api/order/info", {{"X-HTTP-Method-Override", "GET"}}, "default"},  // only a POST is overridden
  };
  for (const Case& c : cases) {
    const HttpReply reply = server->Send(HttpRequest{c.method, c.target, c.headers, {}});
    SCOPED_TRACE(c.method + " " + c.target);
    EXPECT_EQ(reply.status, 200);
    // The default page is sent as UTF-8 HTML; a matched action answers as JSON.
    if (c.expected == "default") {
      EXPECT_EQ(reply.body, kDefaultPage);
      EXPECT_EQ(reply.Header("Content-Type"), "text/html; charset=utf-8");
    } else {
      EXPECT_EQ(reply.body, R"({"action":")" + c.expected + R"("})");
      EXPECT_EQ(reply.Header("Content-Type"), "application/json");
    }
  }
}

TEST_F(RequestModuleTest, HeadRunsTheServiceAndSendsOnlyTheHeaders) {
  const HttpReply reply = server->Send(HttpRequest{"HEAD", "/api/itemclass", {}, {}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "");
  // The service still runs for a HEAD request. Content-Length is the size of the body it produced,
  // 22 bytes for {"action":"itemclass"}, though no body is sent.
  EXPECT_EQ(reply.Header("Content-Length"), std::to_string(std::string_view(R"({"action":"itemclass"})").size()));
}

TEST_F(RequestModuleTest, BasicCredentialsAreCheckedExactly) {
  struct Case {
    std::string authorization;
    bool accepted;
  };
  const std::string right = test::BasicAuthorization(test::kApiUser, test::kApiPassword);
  // The password keeps every colon after the first, so it is never split further. A trailing space
  // is not trimmed, the user name's case matters, and credentials with no colon at all are
  // refused.
  const Case cases[] = {
      {right, true},
      {"basic " + test::Base64("mobile:pa:ss word"), true},     // the scheme word itself is not checked
      {"Basic " + test::Base64("mobile:pa:ss word") + "==", true}, // filler and stray characters skipped
      {test::BasicAuthorization("Mobile", test::kApiPassword), false},
      {test::BasicAuthorization(test::kApiUser, "pa:ss"), false},  // split at the first colon only
      {test::BasicAuthorization(test::kApiUser, "pa:ss word "), false},
      {"Basic " + test::Base64("mobilepa:ss word"), false},
      {"Basic", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.authorization);
    HttpRequest request{"GET", "/api/itemclass", {}, {}};
    if (!c.authorization.empty()) request.headers.emplace_back("Authorization", c.authorization);
    const HttpReply reply = server->SendAnonymous(request);
    if (c.accepted) {
      EXPECT_EQ(reply.status, 200);
      EXPECT_EQ(reply.body, R"({"action":"itemclass"})");
    } else {
      EXPECT_EQ(reply.status, 401);
      EXPECT_EQ(reply.body, kNotAuthorized);
      EXPECT_EQ(reply.Header("Content-Type"), "application/json");
      // A failed Basic check gives the JSON document with no challenge header, unlike the refusal
      // of other schemes below.
      EXPECT_FALSE(reply.HasHeader("WWW-Authenticate"));
    }
  }
}

// The test route answers the success document only for the right credentials. Wrong or missing
// credentials still get status 200, but with a short HTML page instead of the 401 document.
TEST_F(RequestModuleTest, TestRouteAnswersSuccessOnlyForTheRightCredentials) {
  const HttpReply right = server->Get("/api/test");
  EXPECT_EQ(right.status, 200);
  EXPECT_EQ(right.body, R"({"success":true})");
  EXPECT_EQ(right.Header("Content-Type"), "application/json");

  for (const std::string& authorization : {test::BasicAuthorization("mobile", "wrong"), std::string()}) {
    HttpRequest request{"GET", "/api/test", {}, {}};
    if (!authorization.empty()) request.headers.emplace_back("Authorization", authorization);
    const HttpReply wrong = server->SendAnonymous(request);
    EXPECT_EQ(wrong.status, 200);
    EXPECT_EQ(wrong.body, "<HTML><BODY><B>200 OK</B></BODY></HTML>");
    EXPECT_EQ(wrong.Header("Content-Type"), "text/html; charset=utf-8");
  }
}

TEST_F(RequestModuleTest, OtherAuthorizationSchemesAreRefusedOnEveryPath) {
  // A scheme other than Basic is refused on every path tried, including the default page and both
  // payment routes. The reply is status 401 with a plain message and a Basic challenge.
  for (const char* target : {"/", "/api/itemclass", "/api/test", "/api/qpay-payment?payment_id=1",
                             "/api/qpay-check-response?invoiceno=1"}) {
    SCOPED_TRACE(target);
    const HttpReply reply = server->SendAnonymous(HttpRequest{"GET", target, {{"Authorization", "Bearer abc"}}, {}});
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.body, "Unsupported authorization scheme.");
    EXPECT_EQ(reply.Header("WWW-Authenticate"), "Basic");
  }
}

TEST_F(RequestModuleTest, AFailingServiceIsLoggedAndAnsweredWithTheErrorDocument) {
  const std::string before = server->ConnectLogText();
  const HttpReply reply = server->Get("/api/vendors");
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.Header("Content-Type"), "application/json");
  EXPECT_EQ(reply.body, R"({"success":false,"error":"first line\r\nsecond line: \u0410\u043b\u0434\u0430\u0430"})");
  EXPECT_EQ(server->ConnectLogText(),
            before + "first line\r\nsecond line: \xD0\x90\xD0\xBB\xD0\xB4\xD0\xB0\xD0\xB0\r\n");

  // The route exists but its action has no registered service, so the dispatcher answers 500
  // naming the action.
  const HttpReply missing = server->Get("/api/barcodes");
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.body, R"({"success":false,"error":"The service of \"barcodes\" is not available"})");
}

TEST_F(RequestModuleTest, ModulesAreReusedAndTheirConnectionFailuresReported) {
  // Five requests sent one after another, each waiting for its reply before the next starts.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(server->Get("/api/itemclass").status, 200);
  // One request at a time needs one module; it was made once and its failed connection told once.
  EXPECT_EQ(server->Server().Modules().ModuleCount(), 1u);
  ASSERT_EQ(server->ConnectionFailures().size(), 1u);
  // The reported failure begins with the exception class name and a colon, and it is reported only
  // once however many requests reuse the module.
  EXPECT_EQ(server->ConnectionFailures()[0].rfind("EDatabaseError: ", 0), 0u);
}

TEST(RequestModuleLimits, The33rdConcurrentRequestIsRefusedAtOnce) {
  TestServer server(WithoutDatabase());
  std::vector<std::future<HttpReply>> replies;
  for (int i = 0; i < 32; ++i)
    replies.push_back(std::async(std::launch::async, [&] { return server.Get("/api/rates/info"); }));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls for up to 10 seconds until all 32 requests are inside SlowService, so the next request
  // meets a full pool.
  while (slowServicesRunning < 32 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(slowServicesRunning, 32);

  const auto started = std::chrono::steady_clock::now();
  const HttpReply refused = server.Get("/api/rates/info");
  // The refusal must come in under a second while the other calls still sleep for 1.5 seconds, so
  // it cannot have waited for a free module.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));  // not queued
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(refused.body, "Maximum number of concurrent connections exceeded.  Please try again later");
  EXPECT_EQ(refused.Header("Content-Type"), "text/html; charset=utf-8");

  for (auto& reply : replies) EXPECT_EQ(reply.get().body, R"({"success":true})");
  // Each of the 32 concurrent requests needed its own module, and the pool keeps all of them.
  EXPECT_EQ(server.Server().Modules().ModuleCount(), 32u);
}

TEST(RequestModuleSettings, MissingApiCredentialsRefuseEveryCaller) {
  TestServerOptions options = WithoutDatabase();
  options.apiPassword = "";  // User set, PasswordSha256 empty
  TestServer server(options);
  // With no password configured, even the configured user with an empty password is refused with
  // the 401 document.
  const HttpReply service = server.Send(HttpRequest{"GET", "/api/itemclass", {{"Authorization", "Basic " + test::Base64("mobile:")}}, {}});
  EXPECT_EQ(service.status, 401);
  EXPECT_EQ(service.body, kNotAuthorized);
  // The test route also withholds its success document from this caller.
  EXPECT_NE(server.Send(HttpRequest{"GET", "/api/test", {{"Authorization", "Basic " + test::Base64("mobile:")}}, {}}).body,
            R"({"success":true})");
}

TEST(RequestModuleLog, ALogThatCannotBeWrittenGivesTheInternalErrorPage) {
  TestServer server(WithoutDatabase());
  // A directory at the log's path makes writing the log fail inside the error path of the failing
  // vendors service.
  std::filesystem::create_directory(server.ProgramFolder() / "ConnectLog.txt");  // cannot be opened as a file
  const HttpReply reply = server.Get("/api/vendors");
  EXPECT_EQ(reply.status, 500);
  // When the log cannot be written, the reply is the HTML internal error page instead of the JSON
  // error document. The page ends with the request path.
  EXPECT_EQ(reply.body.rfind("<html><body><h1>Internal Application Error</h1>\r\n<p>", 0), 0u) << reply.body;
  EXPECT_NE(reply.body.find("<p><hr width=\"100%\"><i>/api/vendors</i></body></html>"), std::string::npos);
  EXPECT_EQ(reply.Header("Content-Type"), "text/html; charset=utf-8");  // the handler had set none yet
}

}  // namespace
}  // namespace kivo
