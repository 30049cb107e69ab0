// A loopback HTTP client for tests: raw bytes or a simple request in, the server's reply out.
// Every wait is bounded by a timeout, so a server that hangs fails the test instead of stalling it.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivo::test {

inline constexpr std::chrono::milliseconds kReplyTimeout{10000};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpReply {
  int status = 0;           // 0 when nothing (or no status line) arrived
  std::string reason;
  HeaderList headers;       // in the order received
  std::string body;         // everything after the header block until the server closed
  std::string raw;          // every byte received
  bool closed = false;      // the server closed the connection (rather than the timeout passing)

  // The value of the first header named `name`, ASCII letter case ignored; "" when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

struct HttpRequest {
  std::string method = "GET";
  std::string target = "/";
  HeaderList headers;
  std::string body;  // sent with its Content-Length when not empty
};

// One TCP connection to a loopback address (IPv4 by default).
class HttpConnection {
 public:
  // Throws boost::system::system_error when nothing listens there.
  explicit HttpConnection(std::uint16_t port, std::string_view address = "127.0.0.1");
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // Sends every byte; false when the server closed or reset the connection first, or the
  // timeout passed.
  bool Send(std::string_view bytes, std::chrono::milliseconds timeout = kReplyTimeout);
  // Reads until the server closes the connection or the timeout passes, and parses what came.
  HttpReply Receive(std::chrono::milliseconds timeout = kReplyTimeout);

 private:
  boost::asio::io_context context_;
  boost::asio::ip::tcp::socket socket_;
};

// The bytes of `request`: request line, "Host", its headers, Content-Length when there is a body.
std::string FormatRequest(const HttpRequest& request);
// Splits received bytes into status, headers and body; a leading "100 Continue" is skipped.
HttpReply ParseReply(std::string raw);

// Connects, sends, and reads the reply until the server closes.
HttpReply SendRaw(std::uint16_t port, std::string_view bytes, std::chrono::milliseconds timeout = kReplyTimeout);
HttpReply Send(std::uint16_t port, const HttpRequest& request, std::chrono::milliseconds timeout = kReplyTimeout);

std::string Base64(std::string_view bytes);
// The Authorization value for Basic credentials: "Basic " + Base64(user ":" password).
std::string BasicAuthorization(std::string_view user, std::string_view password);

}  // namespace kivo::test
