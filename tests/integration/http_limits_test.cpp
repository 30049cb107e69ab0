// What the server owes any client and itself: bounded request sizes, bounded time to send a
// request, and no handler slot for a connection that has not sent its request whole.
#include "http/server.h"
#include "support/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace kivo::http {
namespace {

using test::HttpConnection;
using test::HttpReply;

std::atomic<int> handlerCalls{0};

// Answers with the length of the body received.
void Handle(const Request& request, Response& response) {
  ++handlerCalls;
  response.SetContent("length " + std::to_string(request.Content().size()));
}

ServerOptions SmallLimits() {
  ServerOptions options;
  options.maxBodyBytes = 1 << 20;
  options.headerTimeout = std::chrono::seconds(1);
  options.bodyTimeout = std::chrono::seconds(1);
  return options;
}

class HttpLimitsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = std::make_unique<Server>(Handle, SmallLimits());
    server->Start(0);
  }
  static void TearDownTestSuite() { server.reset(); }

  static inline std::unique_ptr<Server> server;
};

std::string Chunked(std::size_t chunkSize, int chunks) {
  std::string bytes = "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", chunkSize);
  for (int i = 0; i < chunks; ++i) bytes += size + std::string(chunkSize, 'x') + "\r\n";
  return bytes + "0\r\n\r\n";
}

TEST_F(HttpLimitsTest, OversizedHeadersAndBodiesAreRefused) {
  struct Case {
    const char* label;
    std::string bytes;
    int expectedStatus;
    std::string expectedBody;
  };
  const auto withHeader = [](std::size_t valueSize) {
    return "GET /p HTTP/1.1\r\nX-Big: " + std::string(valueSize, 'h') + "\r\n\r\n";
  };
  const auto withBody = [](std::size_t size, const std::string& more = {}) {
    return "POST /p HTTP/1.1\r\n" + more + "Content-Length: " + std::to_string(size) + "\r\n\r\n" + std::string(size, 'b');
  };
  const Case cases[] = {
      {"header under the limit", withHeader(60 << 10), 200, "length 0"},
      {"header over the limit", withHeader(65 << 10), 431,
       "<HTML><BODY><B>431 Request Header Fields Too Large</B></BODY></HTML>"},
      {"body at the limit", withBody(1 << 20), 200, "length 1048576"},
      {"body asking to continue", withBody(10, "Expect: 100-continue\r\n"), 200, "length 10"},
      // Refused from the declared length alone: the body never comes, and no time limit passes.
      {"declared body over the limit", "POST /p HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n", 413,
       "<HTML><BODY><B>413 Payload Too Large</B></BODY></HTML>"},
      {"chunked body under the limit", Chunked(1000, 100), 200, "length 100000"},
      {"chunked body over the limit", Chunked(64 << 10, 17), 413,
       "<HTML><BODY><B>413 Payload Too Large</B></BODY></HTML>"},
      {"malformed request line", "GET\r\n\r\n", 400, "<HTML><BODY><B>400 Bad Request</B></BODY></HTML>"},
  };
  for (const Case& c : cases) {
    const int before = handlerCalls;
    const HttpReply reply = test::SendRaw(server->Port(), c.bytes);
    EXPECT_EQ(reply.status, c.expectedStatus) << c.label;
    EXPECT_EQ(reply.body, c.expectedBody) << c.label;
    EXPECT_TRUE(reply.closed) << c.label;
    EXPECT_EQ(handlerCalls, before + (c.expectedStatus == 200 ? 1 : 0)) << c.label;
  }
}

TEST_F(HttpLimitsTest, SlowAndIdleClientsTakeNoHandlerSlotAndAreClosed) {
  // More unfinished requests than there are handler slots.
  std::vector<std::unique_ptr<HttpConnection>> slow;
  for (int i = 0; i < 48; ++i) {
    slow.push_back(std::make_unique<HttpConnection>(server->Port()));
    if (i % 3 == 1) slow.back()->Send("GET /p HTTP/1.1\r\nHost: h\r\n");
    if (i % 3 == 2) slow.back()->Send("POST /p HTTP/1.1\r\nContent-Length: 10\r\n\r\n12345");
  }

  const HttpReply served = test::SendRaw(server->Port(), "GET /p HTTP/1.1\r\n\r\n");
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, "length 0");

  // Each is closed once its time is up, without a reply.
  for (auto& connection : slow) {
    const HttpReply reply = connection->Receive(std::chrono::seconds(5));
    EXPECT_TRUE(reply.closed);
    EXPECT_EQ(reply.raw, "");
  }
}

}  // namespace
}  // namespace kivo::http
