// The server through real loopback sockets: what handlers see of a request, how replies go out,
// and the replies the server gives by itself.
#include "http/server.h"
#include "support/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kivo::http {
namespace {

using test::HeaderList;
using test::HttpReply;
using test::HttpRequest;

constexpr const char* kHtml = "text/html; charset=utf-8";

// Holds handlers of "/slow" until released.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0;
  bool open = false;
};

std::atomic<int> handlerCalls{0};
Gate gate;

// "/show" answers the request property named by X-Show; "/reply" sets status, content type and
// the request body as reply; "/throw" throws X-Message after setting X-Content-Type; "/slow"
// waits at the gate, and so does "/wait", after telling the server that it waits.
void Handle(const Request& request, Response& response) {
  ++handlerCalls;
  const std::string path = request.Path();
  if (path == "/wait") WillWait();
  if (path == "/reply" || path == "/throw") {
    if (!request.Header("X-Status").empty()) response.SetStatus(std::stoi(request.Header("X-Status")));
    if (!request.Header("X-Content-Type").empty()) response.SetContentType(request.Header("X-Content-Type"));
    if (path == "/throw") throw std::runtime_error(request.Header("X-Message"));
    response.SetContent(request.Content());
    return;
  }
  if (path == "/slow" || path == "/wait") {
    std::unique_lock lock(gate.mutex);
    ++gate.inside;
    gate.changed.notify_all();
    gate.changed.wait(lock, [] { return gate.open; });
    response.SetContent("done");
    return;
  }
  // Bracketed, so that an empty value is not taken for an empty reply.
  const std::string show = request.Header("X-Show");
  std::string value = path;
  response.SetContentType("text/plain; charset=utf-8");
  if (show == "method") value = request.Method();
  else if (show == "query") value = request.QueryText();
  else if (show == "content") value = request.Content();
  else if (show.rfind("field:", 0) == 0) value = request.QueryField(show.substr(6));
  else if (show.rfind("header:", 0) == 0) value = request.Header(show.substr(7));
  response.SetContent("[" + value + "]");
}

// Every handler but that of "/slow" is judged to answer at once, so the others run on the thread
// that read their request, unless they say that they wait.
bool AnswersAtOnce(const Request& request) { return request.Path() != "/slow"; }

class HttpServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = std::make_unique<Server>(Handle, ServerOptions{}, AnswersAtOnce);
    server->Start(0);
  }
  static void TearDownTestSuite() { server.reset(); }

  static HttpReply Request(std::string method, std::string target, HeaderList headers = {}, std::string body = {}) {
    return test::Send(server->Port(), HttpRequest{std::move(method), std::move(target), std::move(headers), std::move(body)});
  }
  static HttpReply Raw(std::string_view bytes) { return test::SendRaw(server->Port(), bytes); }

  static inline std::unique_ptr<Server> server;
};

TEST_F(HttpServerTest, MethodIsUpperCasedAndPostTakesTheOverrideHeaders) {
  struct Case {
    const char* method;
    HeaderList headers;
    const char* expected;
  };
  const Case cases[] = {
      {"get", {}, "GET"},
      {"Patch", {}, "PATCH"},
      {"MKCOL", {}, "MKCOL"},
      {"POST", {{"X-HTTP-Method-Override", "put"}}, "PUT"},
      {"POST", {{"x-http-method", "delete"}}, "DELETE"},
      {"POST", {{"X-METHOD-OVERRIDE", "patch"}}, "PATCH"},
      // Looked for in order: X-HTTP-Method-Override, X-HTTP-Method, X-METHOD-OVERRIDE.
      {"POST", {{"X-METHOD-OVERRIDE", "patch"}, {"X-HTTP-Method", "head"}, {"X-HTTP-Method-Override", "put"}}, "PUT"},
      {"POST", {{"X-METHOD-OVERRIDE", "patch"}, {"X-HTTP-Method", "head"}}, "HEAD"},
      {"POST", {{"X-HTTP-Method-Override", ""}, {"X-HTTP-Method", "put"}}, "PUT"},
      {"GET", {{"X-HTTP-Method-Override", "DELETE"}}, "GET"},   // only a POST is overridden
      {"PUT", {{"X-HTTP-Method", "DELETE"}}, "PUT"},
  };
  for (const Case& c : cases) {
    HeaderList headers = c.headers;
    headers.emplace_back("X-Show", "method");
    const HttpReply reply = Request(c.method, "/show", headers);
    EXPECT_EQ(reply.status, 200) << c.method;
    EXPECT_EQ(reply.body, "[" + std::string(c.expected) + "]") << c.method;
  }
}

TEST_F(HttpServerTest, PathQueryHeadersAndContentAsHandlersSeeThem) {
  struct Case {
    std::string bytes;
    const char* expected;
  };
  const auto get = [](const std::string& target, const std::string& show, const std::string& more = {}) {
    return "GET " + target + " HTTP/1.1\r\nHost: h\r\nX-Show: " + show + "\r\n" + more + "\r\n";
  };
  const Case cases[] = {
      {get("/api/%D0%96%20x?a=1", "path"), "/api/\xD0\x96 x"},
      {get("/p?a=%41+b&c=\"x&y\"", "query"), "a=%41+b&c=\"x&y\""},         // raw, as received
      {get("/p", "query"), ""},
      {get("/p?q=%D0%96+x&Q=2", "field:Q"), "\xD0\x96 x"},
      {get("/p?a=1", "field:b"), ""},
      {get("/p", "header:x-token", "X-Token:  one \r\nx-token: two\r\n"), "one"},   // first, trimmed
      {get("/p", "header:X-Long", "X-Long: first\r\n   second\r\n\tthird\r\n"), "first second third"},
      {get("/p", "header:X-Name", "X-Name: \xC3\xA9t\xE9\r\n"), "\xEF\xBF\xBD\xEF\xBF\xBDt\xEF\xBF\xBD"},
      {get("/p", "header:X-Absent"), ""},
      {"POST /p HTTP/1.1\r\nX-Show: content\r\nContent-Type: text/plain; charset=windows-1251\r\n"
       "Content-Length: 6\r\n\r\n\xD0\x96\xFF" "a\xE2\x82",
       "\xD0\x96\xEF\xBF\xBD" "a\xEF\xBF\xBD"},
      {"POST /p HTTP/1.1\r\nX-Show: content\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
       "abcde"},
  };
  for (const Case& c : cases) {
    const HttpReply reply = Raw(c.bytes);
    EXPECT_EQ(reply.status, 200) << c.bytes;
    EXPECT_EQ(reply.body, "[" + std::string(c.expected) + "]") << c.bytes;
  }
}

// Beast 1.74 asserts that the end of a chunked body arrives as five bytes at once; in a build with
// assertions on, a client that sends it in pieces would have stopped the whole server.
TEST_F(HttpServerTest, AChunkedBodyWhoseEndArrivesInPiecesIsRead) {
  test::HttpConnection connection(server->Port());
  const char* pieces[] = {"POST /p HTTP/1.1\r\nX-Show: content\r\nTransfer-Encoding: chunked\r\n\r\n", "0\r\n",
                          "\r", "\n"};
  for (const char* piece : pieces) {
    ASSERT_TRUE(connection.Send(piece));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const HttpReply reply = connection.Receive();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "[]");
}

TEST_F(HttpServerTest, RepliesAreEncodedByTheirContentType) {
  struct Case {
    const char* method;
    const char* status;
    const char* contentType;
    std::string content;
    int expectedStatus;
    const char* expectedType;
    std::string expectedBody;
  };
  const std::string cyrillic = "\xC3\xA9\xD0\x96";  // U+00E9 and U+0416
  const Case cases[] = {
      {"GET", "", "application/json", "{\"a\":\"" + cyrillic + "\"}", 200, "application/json", "{\"a\":\"\xE9?\"}"},
      {"GET", "", "", cyrillic, 200, kHtml, cyrillic},
      {"GET", "", "text/plain; Charset=\"UTF-8\"", cyrillic, 200, "text/plain; Charset=\"UTF-8\"", cyrillic},
      {"GET", "201", "", "", 201, kHtml, "<HTML><BODY><B>201 Created</B></BODY></HTML>"},
      {"GET", "", "application/json", "", 200, kHtml, "<HTML><BODY><B>200 OK</B></BODY></HTML>"},
      {"GET", "404", "", "", 404, kHtml, "<HTML><BODY><B>404 Not Found</B></BODY></HTML>"},
      {"GET", "299", "", "", 299, kHtml, "<HTML><BODY><B>299 Unknown</B></BODY></HTML>"},
      {"HEAD", "", "application/json", "{}", 200, "application/json", ""},
      {"HEAD", "", "", "", 200, kHtml, ""},
  };
  for (const Case& c : cases) {
    HeaderList headers = {{"X-Status", c.status}, {"X-Content-Type", c.contentType}};
    const HttpReply reply = Request(c.method, "/reply", headers, c.content);
    const std::string label = std::string(c.method) + " " + c.contentType + " " + c.content;
    EXPECT_EQ(reply.status, c.expectedStatus) << label;
    EXPECT_EQ(reply.Header("Content-Type"), c.expectedType) << label;
    EXPECT_EQ(reply.Header("Connection"), "close") << label;
    EXPECT_EQ(reply.body, c.expectedBody) << label;
    EXPECT_TRUE(reply.closed) << label;
  }
}

TEST_F(HttpServerTest, HeadRunsTheHandlerAndSendsTheLengthOfTheBody) {
  const int before = handlerCalls;
  const HttpReply reply = Raw("HEAD /reply HTTP/1.1\r\nX-Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
  EXPECT_EQ(handlerCalls, before + 1);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("Content-Length"), "2");
  EXPECT_EQ(reply.body, "");
  EXPECT_EQ(reply.raw.substr(reply.raw.size() - 4), "\r\n\r\n");
}

TEST_F(HttpServerTest, AuthorizationSchemesOtherThanBasicAreRefusedWithoutTheHandler) {
  struct Case {
    const char* target;
    const char* authorization;
    bool refused;
  };
  const Case cases[] = {
      {"/", "Bearer abc.def", true},
      {"/api/qpay-payment?payment_id=1", "Bearer x", true},
      {"/show", "Digest username=\"a\"", true},
      {"/show", "Basicx YWI6Yw==", true},
      {"/show", "Basic YWI6Yw==", false},
      {"/show", "bASIC YWI6Yw==", false},
      {"/show", "Basic", false},
      {"/show", "  ", false},   // an empty value names no scheme
  };
  for (const Case& c : cases) {
    const int before = handlerCalls;
    const HttpReply reply = Request("GET", c.target, {{"Authorization", c.authorization}});
    if (c.refused) {
      EXPECT_EQ(reply.status, 401) << c.authorization;
      EXPECT_EQ(reply.reason, "Unauthorized");
      EXPECT_EQ(reply.body, "Unsupported authorization scheme.") << c.authorization;
      EXPECT_EQ(reply.Header("Content-Type"), kHtml);
      EXPECT_EQ(reply.Header("WWW-Authenticate"), "Basic");
      EXPECT_EQ(handlerCalls, before) << c.authorization;
    } else {
      EXPECT_EQ(reply.status, 200) << c.authorization;
      EXPECT_FALSE(reply.HasHeader("WWW-Authenticate"));
      EXPECT_EQ(handlerCalls, before + 1) << c.authorization;
    }
  }
}

TEST_F(HttpServerTest, AnExceptionFromTheHandlerBecomesTheInternalErrorPage) {
  struct Case {
    const char* target;
    HeaderList headers;
    const char* expectedType;
    std::string expectedBody;
  };
  const auto page = [](const std::string& message, const std::string& path) {
    return "<html><body><h1>Internal Application Error</h1>\r\n<p>" + message + "\r\n<p><hr width=\"100%\"><i>" + path +
           "</i></body></html>";
  };
  const Case cases[] = {
      {"/throw", {{"X-Message", "boom"}}, kHtml, page("boom", "/throw")},
      {"/throw", {{"X-Message", "\xC3\xA9"}, {"X-Status", "201"}}, kHtml, page("\xEF\xBF\xBD\xEF\xBF\xBD", "/throw")},
      {"/throw", {{"X-Message", "x"}, {"X-Content-Type", "application/json"}}, "application/json", page("x", "/throw")},
      // The query decoding errors reach the client this way when a handler does not catch them.
      // The handler had set its content type before it asked.
      {"/sh%6Fw?b=%zz", {{"X-Show", "field:b"}}, "text/plain; charset=utf-8",
       page("Invalid URL encoded character (%zz) at position 3", "/show")},
      {"/show?a=1&b=%4", {{"X-Show", "field:a"}}, "text/plain; charset=utf-8",
       page("Error decoding URL style (%XX) encoded string at position 3", "/show")},
  };
  for (const Case& c : cases) {
    const HttpReply reply = Request("GET", c.target, c.headers);
    EXPECT_EQ(reply.status, 500) << c.target;
    EXPECT_EQ(reply.Header("Content-Type"), c.expectedType) << c.target;
    EXPECT_EQ(reply.body, c.expectedBody) << c.target;
  }
}

// Held handlers, whether handed to another thread from the start ("/slow") or only once they
// said that they wait ("/wait"), neither hold up other requests nor escape the limit of 32.
TEST_F(HttpServerTest, ARequestBeyondTheHandlerLimitIsRefusedAtOnce) {
  constexpr int kRequests = 33;
  std::vector<HttpReply> replies(kRequests);
  int finished = 0;
  std::vector<std::thread> clients;
  for (int i = 0; i < kRequests; ++i)
    clients.emplace_back([&, i] {
      replies[i] = Request("GET", i % 2 ? "/slow" : "/wait");
      std::lock_guard lock(gate.mutex);
      ++finished;
      gate.changed.notify_all();
    });
  {
    // The refusal comes while 32 handlers are still held at the gate.
    std::unique_lock lock(gate.mutex);
    const bool settled =
        gate.changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate.inside == 32 && finished == 1; });
    EXPECT_TRUE(settled) << "inside " << gate.inside << ", finished " << finished;
    lock.unlock();
    EXPECT_EQ(Request("GET", "/show", {{"X-Show", "query"}}).status, 500);  // still no slot free
    lock.lock();
    gate.open = true;
    gate.changed.notify_all();
  }
  for (std::thread& client : clients) client.join();

  int refused = 0, served = 0;
  for (const HttpReply& reply : replies) {
    if (reply.status == 500) {
      ++refused;
      EXPECT_EQ(reply.body, "Maximum number of concurrent connections exceeded.  Please try again later");
      EXPECT_EQ(reply.Header("Content-Type"), kHtml);
    } else if (reply.status == 200 && reply.body == "done") {
      ++served;
    }
  }
  EXPECT_EQ(refused, 1);
  EXPECT_EQ(served, 32);
}

}  // namespace
}  // namespace kivo::http
