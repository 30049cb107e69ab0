// What a client on the open network may send that no honest client does: oversized or broken HTTP,
// invalid UTF-8 and NUL bytes wherever text goes, deeply nested JSON, garbage credentials. Each gets
// a clear reply of its own, none gets in, and the server answers normally afterwards.
#include "database/query.h"
#include "support/http_client.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kivo::test {
namespace {

// Written into the server's configuration at suite setup, and used again to build a body exactly
// one byte over the limit (65,537 bytes).
constexpr std::size_t kMaxBodyBytes = 65536;
// The exact failure document for a request that does not authenticate. Replies are compared byte
// for byte, including the empty fields.
constexpr std::string_view kNotAuthorized =
    R"({"success":false,"data":{"loggedIn":false,"userName":"","fullName":"","kivoVersion":"","message":"not Authorized"}})";
// Per the cases below, this is the page the server answers with when no route matches the path.
constexpr std::string_view kDefaultPage =
    "<html><head><title>Web Server Application</title></head><body>Web Server Application</body></html>";
constexpr std::string_view kWrongPassword =
    R"({"message":"\u041d\u044d\u0440 \u044d\u0441\u0432\u044d\u043b \u043d\u0443\u0443\u0446 \u04af\u0433 )"
    R"(\u0431\u0443\u0440\u0443\u0443 \u0431\u0430\u0439\u043d\u0430!!!","success":true,)"
    R"("data":{"loggedIn":false,"userName":"","fullName":"","kivoVersion":""}})";

// The HTML body the server writes for protocol-level errors, for example StatusPage("400 Bad
// Request").
std::string StatusPage(std::string_view status) { return "<HTML><BODY><B>" + std::string(status) + "</B></BODY></HTML>"; }

// A single server is started for the whole suite and shared by every test. If any case crashes or
// wedges it, the next ExpectServerAnswersNormally fails, and so do the tests that follow.
class HostileInputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestServerOptions options;
    // Fixes the body limit, so the 413 cases can be built exactly one byte over it.
    options.extraConfig = "[Application]\r\nMaxBodyBytes=" + std::to_string(kMaxBodyBytes) + "\r\n";
    server = std::make_unique<TestServer>(options);
    authorization = BasicAuthorization(kApiUser, kApiPassword);
  }
  static void TearDownTestSuite() { server.reset(); }

  // Assembles raw request bytes. Content-Length is body.size(), a byte count, so embedded NULs and
  // multibyte UTF-8 are counted correctly. extraHeaders must end each of its lines with CRLF.
  static std::string Post(std::string_view target, std::string_view body, std::string_view extraHeaders = {}) {
    return "POST " + std::string(target) + " HTTP/1.1\r\nAuthorization: " + authorization + "\r\n" +
           std::string(extraHeaders) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  }
  // Each extra header line must carry its own CRLF. The final CRLF ends the header block, and no
  // body follows.
  static std::string Get(std::string_view target, std::string_view extraHeaders = {}) {
    return "GET " + std::string(target) + " HTTP/1.1\r\nAuthorization: " + authorization + "\r\n" +
           std::string(extraHeaders) + "\r\n";
  }

  // Runs a fresh, well-formed request after each hostile one, to show the server survived and
  // still serves.
  static void ExpectServerAnswersNormally(const std::string& label) {
    const HttpReply reply = server->Get("/api/test");
    EXPECT_EQ(reply.body, R"({"success":true})") << "after " << label;
  }

  static inline std::unique_ptr<TestServer> server;
  static inline std::string authorization;
};

struct Case {
  const char* label;
  std::string bytes;
  int status;
  std::string body;  // the whole body, or with `prefix` its beginning
  // Used for error documents whose tail varies, such as a position within the input.
  bool prefix = false;
};

// Every hostile reply must also end with the connection closed. Bodies are cut to 300 characters
// in failure messages.
void Check(const Case& c, const HttpReply& reply) {
  EXPECT_EQ(reply.status, c.status) << c.label << ": " << reply.body.substr(0, 300);
  if (c.prefix) EXPECT_TRUE(reply.body.starts_with(c.body)) << c.label << ": " << reply.body.substr(0, 300);
  else EXPECT_EQ(reply.body, c.body) << c.label;
  EXPECT_TRUE(reply.closed) << c.label;
}

TEST_F(HostileInputTest, BrokenOrOversizedHttpGetsItsOwnStatus) {
  const std::string bad = StatusPage("400 Bad Request");
  std::string manyHeaders = "GET /api/test HTTP/1.1\r\n";
  // Each header takes 12 bytes plus the digits of its index, so the 5,000 headers add up to 78,890
  // bytes. None of them is large on its own.
  for (int i = 0; i < 5000; ++i) manyHeaders += "X-H" + std::to_string(i) + ": value\r\n";
  // The single big header carries 70<<10 = 71,680 bytes. The chunked case announces 0x20000 =
  // 131,072 bytes, twice the body limit, and sends no credentials, so the size check answers
  // before any authorization. Literals that contain a NUL are given explicit lengths (11, 27 and
  // 36 bytes), so the bytes after the NUL are still sent.
  const Case cases[] = {
      {"header block over its limit", Get("/api/test", "X-Big: " + std::string(70 << 10, 'h') + "\r\n"), 431,
       StatusPage("431 Request Header Fields Too Large")},
      {"thousands of small headers", manyHeaders + "\r\n", 431, StatusPage("431 Request Header Fields Too Large")},
      {"body over MaxBodyBytes", Post("/api/mobile-itemcheck", std::string(kMaxBodyBytes + 1, ' ')), 413,
       StatusPage("413 Payload Too Large")},
      {"chunked body over MaxBodyBytes",
       "POST /api/mobile-itemcheck HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n20000\r\n" + std::string(0x20000, 'x') +
           "\r\n0\r\n\r\n",
       413, StatusPage("413 Payload Too Large")},
      {"a TLS greeting", std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03", 11) + std::string(64, 'r'), 400, bad},
      {"request line without a version", "GET /api/test\r\n\r\n", 400, bad},
      {"lines ended by LF alone", "GET /api/test HTTP/1.1\nHost: x\n\n", 400, bad},
      {"NUL in the request target", std::string("GET /api/te\0st HTTP/1.1\r\n\r\n", 27), 400, bad},
      {"NUL in a header value", std::string("GET /api/test HTTP/1.1\r\nX-A: a\0b\r\n\r\n", 36), 400, bad},
      {"header line without a colon", "GET /api/test HTTP/1.1\r\nNoColonHere\r\n\r\n", 400, bad},
      {"Content-Length that is no number", "POST /api/test HTTP/1.1\r\nContent-Length: 12abc\r\n\r\n", 400, bad},
      {"two different Content-Lengths", "POST /api/test HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400,
       bad},
      {"chunk size that is no number", "POST /api/test HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n",
       400, bad},
  };
  for (const Case& c : cases) {
    // SendRaw sends each case on a connection of its own.
    Check(c, SendRaw(server->Port(), c.bytes));
    ExpectServerAnswersNormally(c.label);
  }
}

TEST_F(HostileInputTest, InvalidUtf8AndNulBytesInTextGetClearReplies) {
  // Six bytes: five above 127 and one ASCII '(' in the middle.
  const std::string invalidUtf8 = "\xff\xfe\xc3\x28\xe2\x82";
  const std::string login = "/api/loginkivouser";
  // Invalid text or a NUL in a query field only fails to match, so the check still answers WAIT. A
  // malformed percent escape fails the request instead. In the order id, ff fe c3 become three
  // U+FFFD, 28 stays '(', and e2 82 become two more, which gives the quoted value.
  const Case cases[] = {
      // Path: nothing matches a route, so the default page answers.
      {"invalid UTF-8 in the path", Get("/api/" + invalidUtf8), 200, std::string(kDefaultPage)},
      {"percent-encoded invalid UTF-8 in the path", Get("/api/%FF%FE%C3%28"), 200, std::string(kDefaultPage)},
      {"percent-encoded NUL in the path", Get("/api/test%00"), 200, std::string(kDefaultPage)},
      // Query fields reach the database as bound text.
      {"invalid UTF-8 in a query field", Get("/api/qpay-check-response?invoiceno=%FF%FE%C3%28"), 200,
       R"({"success":true,"payment_status":"WAIT"})"},
      {"NUL in a query field", Get("/api/qpay-check-response?invoiceno=a%00b"), 200,
       R"({"success":true,"payment_status":"WAIT"})"},
      {"broken percent escape in a query field", Get("/api/qpay-check-response?invoiceno=%zz"), 500,
       R"({"success":false,"error":"Invalid URL encoded character (%zz) at position )", true},
      // The request line is read as ASCII: each byte above 127 is one U+FFFD.
      {"invalid UTF-8 in an order id", Get("/api/order/info?OrderID=" + invalidUtf8), 500,
       R"({"success":false,"error":"'\ufffd\ufffd\ufffd(\ufffd\ufffd' is not a valid integer value for Integer type"})"},
      // Header fields are read as ASCII: bytes above 127 become U+FFFD.
      {"invalid UTF-8 in a header field", Get("/api/accounts", "account_type: " + invalidUtf8 + "\r\n"), 200,
       R"({"success":false,"error":)", true},
      // JSON bodies: invalid UTF-8 is read as U+FFFD; the reader is forgiving about raw control
      // characters in strings; the text reaches the database as a bound parameter either way.
      {"invalid UTF-8 in a JSON string", Post(login, R"({"username":")" + invalidUtf8 + R"(","password":"x"})"), 200,
       std::string(kWrongPassword)},
      {"invalid UTF-8 outside JSON strings", Post(login, "{" + invalidUtf8 + "}"), 500, R"({"success":false,"error":)",
       true},
      {"raw NUL in a JSON string", Post(login, std::string(R"({"username":"a)") + '\0' + R"(b","password":"x"})"), 200,
       std::string(kWrongPassword)},
      {"escaped NUL in a JSON string", Post(login, R"({"username":"a\u0000b","password":"x\u0000"})"), 200,
       std::string(kWrongPassword)},
      {"escaped NUL in a stock-take comment",
       Post("/api/mobile-itemcheck", R"({"stock_date":"2024-05-01 10:00:00","comment":"nul\u0000here","detail":[]})"),
       200, R"({"success":true,"data":{"success":true}})"},
      {"a lone surrogate escape", Post(login, R"({"username":"\ud800","password":"\udc00x"})"), 200,
       std::string(kWrongPassword)},
  };
  for (const Case& c : cases) {
    Check(c, SendRaw(server->Port(), c.bytes));
    ExpectServerAnswersNormally(c.label);
  }
}

TEST_F(HostileInputTest, DeeplyNestedJsonIsRefusedWithTheFailureDocument) {
  constexpr int kDepth = 10000;
  // The arrays text is 20,000 bytes. Each object level adds the 5 bytes {"a": so the objects text
  // is 50,000 + 1 + 10,000 = 60,001 bytes. Both stay under the 65,536-byte body limit, so the
  // nesting itself has to be refused rather than the size.
  const std::string arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
  std::string objects;
  for (int i = 0; i < kDepth; ++i) objects += R"({"a":)";
  objects += "1" + std::string(kDepth, '}');
  // Each must come back as the 500 failure document instead of a crash. The check that follows
  // confirms the process is still serving.
  const Case cases[] = {
      {"10,000 nested arrays as a sign-in", Post("/api/loginkivouser", arrays), 500, R"({"success":false,"error":)", true},
      {"10,000 nested objects as a sign-in", Post("/api/loginkivouser", objects), 500, R"({"success":false,"error":)", true},
      {"10,000 nested objects as a stock-take", Post("/api/mobile-itemcheck", objects), 500,
       R"({"success":false,"error":)", true},
      {"10,000 nested arrays as a stock-take's lines",
       Post("/api/mobile-itemcheck", R"({"stock_date":"2024-05-01 10:00:00","detail":)" + arrays + "}"), 500,
       R"({"success":false,"error":)", true},
      {"10,000 nested objects as a rating", Post("/api/order/rate", R"({"items":)" + objects + "}"), 500,
       R"({"success":false,"error":)", true},
  };
  for (const Case& c : cases) {
    Check(c, SendRaw(server->Port(), c.bytes));
    ExpectServerAnswersNormally(c.label);
  }
}

TEST_F(HostileInputTest, GarbageCredentialsGetInNowhere) {
  // Fourteen bytes, all printable or above 127. binary adds 0x01 and 0x7f, and those control bytes
  // make the request malformed (400) rather than merely unauthorized (401).
  const std::string highBytes("\x80\x81\xfe\xff garbage \xc3", 14);
  const std::string binary = highBytes + "\x01\x7f";
  // The NUL-cut case sends the real user and password followed by a NUL and "x", so it is refused
  // only if the comparison does not stop at the NUL. The 60 KB token is 61,440 bytes, under the
  // 71,680 that drew a 431, so it reaches authorization.
  const Case cases[] = {
      {"Basic with bytes above 127", Get("/api/itemclass", "Authorization: Basic " + highBytes + "\r\n"), 401,
       std::string(kNotAuthorized)},
      {"Basic with control bytes", Get("/api/itemclass", "Authorization: Basic " + binary + "\r\n"), 400,
       StatusPage("400 Bad Request")},
      {"Basic with Base64 of binary bytes", Get("/api/itemclass", "Authorization: Basic " + Base64(binary + ":" + binary) + "\r\n"),
       401, std::string(kNotAuthorized)},
      {"Basic with the user and a NUL-cut password",
       Get("/api/itemclass", "Authorization: Basic " + Base64(std::string(kApiUser) + ":" + std::string(kApiPassword) +
                                                             std::string(1, '\0') + "x") + "\r\n"),
       401, std::string(kNotAuthorized)},
      {"Basic with a 60 KB token", Get("/api/itemclass", "Authorization: Basic " + std::string(60 << 10, 'A') + "\r\n"), 401,
       std::string(kNotAuthorized)},
      {"Authorization without a value", Get("/api/itemclass", "Authorization:\r\n"), 401, std::string(kNotAuthorized)},
      {"another scheme", Get("/api/itemclass", "Authorization: Negotiate " + highBytes + "\r\n"), 401,
       "Unsupported authorization scheme."},
      {"garbage credentials on a stock-take",
       Post("/api/mobile-itemcheck", R"({"stock_date":"2024-05-01 10:00:00","comment":"intruder","detail":[]})",
            "Authorization: Basic " + highBytes + "\r\n"),
       401, std::string(kNotAuthorized)},
  };
  for (const Case& c : cases) {
    // The request's own Authorization line comes first, so these are sent without the good one.
    std::string bytes = c.bytes;
    const std::string good = "Authorization: " + authorization + "\r\n";
    // Every case is built with Get or Post, so the fixture's line is always there to find. Without
    // it, find would return npos and erase would throw.
    bytes.erase(bytes.find(good), good.size());
    Check(c, SendRaw(server->Port(), bytes));
    ExpectServerAnswersNormally(c.label);
  }
  // The stock-take sent with garbage credentials carried the comment "intruder". A count of zero
  // shows that nothing was written.
  db::Connection connection(server->DatabaseSettings());
  db::Query stored(connection, "select count(*) as N from INV_STOCKTAKE where DESCRIPTION = 'intruder'");
  stored.Open();
  EXPECT_EQ(stored.AsInteger("N"), 0);
}

}  // namespace
}  // namespace kivo::test
