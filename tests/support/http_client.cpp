/*
 * Runs the test HTTP client on one Boost.Asio io_context per connection, driven only from the
 * calling thread: Send and Receive each start one asynchronous operation and let RunFor drive it
 * until it completes or a deadline passes. Receive gathers bytes until the peer closes and hands
 * them to ParseReply. FormatRequest builds request bytes, and SendRaw and Send chain connect, send
 * and receive; Base64 and BasicAuthorization build credentials.
 */
#include "support/http_client.h"

#include "common/text.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>

namespace kivo::test {

using boost::asio::ip::tcp;
using boost::system::error_code;

std::string HttpReply::Header(std::string_view name) const {
  // The first match wins, so a repeated header yields its first value.
  for (const auto& [fieldName, value] : headers)
    if (EqualsIgnoreAsciiCase(fieldName, name)) return value;
  return {};
}

bool HttpReply::HasHeader(std::string_view name) const {
  for (const auto& field : headers)
    if (EqualsIgnoreAsciiCase(field.first, name)) return true;
  return false;
}

HttpConnection::HttpConnection(std::uint16_t port, std::string_view address) : socket_(context_) {
  // connect without an error_code throws when nothing accepts the connection.
  socket_.connect(tcp::endpoint(boost::asio::ip::make_address(std::string(address)), port));
}

namespace {

// Runs the pending operation until it completes or the timeout passes; true when it completed.
bool RunFor(boost::asio::io_context& context, tcp::socket& socket, const bool& done,
            std::chrono::steady_clock::time_point deadline) {
  // run and run_until leave the context stopped once they return; without restart the next run
  // would return at once.
  context.restart();
  context.run_until(deadline);
  if (done) return true;
  error_code ignored;
  // On timeout the operation is cancelled and run to completion, so its handler, which refers to
  // the caller's locals, finishes before they go out of scope.
  socket.cancel(ignored);
  context.restart();
  context.run();
  return false;
}

}  // namespace

bool HttpConnection::Send(std::string_view bytes, std::chrono::milliseconds timeout) {
  bool done = false;
  error_code error;
  boost::asio::async_write(socket_, boost::asio::buffer(bytes.data(), bytes.size()),
                           [&](error_code result, std::size_t) {
                             error = result;
                             done = true;
                           });
  // False both on timeout and on a write error such as a reset.
  return RunFor(context_, socket_, done, std::chrono::steady_clock::now() + timeout) && !error;
}

HttpReply HttpConnection::Receive(std::chrono::milliseconds timeout) {
  // One deadline covers every read together, not each read.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string raw;
  bool closed = false;
  char chunk[16384];
  while (!closed) {
    bool done = false;
    error_code error;
    std::size_t count = 0;
    socket_.async_read_some(boost::asio::buffer(chunk), [&](error_code result, std::size_t n) {
      error = result;
      count = n;
      done = true;
    });
    // On timeout what arrived so far is parsed and `closed` stays false.
    if (!RunFor(context_, socket_, done, deadline)) break;
    raw.append(chunk, count);
    // Any error, end of stream or reset, ends the loop after the bytes of that read are kept.
    closed = static_cast<bool>(error);  // end of stream, or a reset
  }
  HttpReply reply = ParseReply(std::move(raw));
  reply.closed = closed;
  return reply;
}

std::string FormatRequest(const HttpRequest& request) {
  std::string bytes = request.method + " " + request.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [name, value] : request.headers) bytes += name + ": " + value + "\r\n";
  if (!request.body.empty()) bytes += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  bytes += "\r\n";
  bytes += request.body;
  return bytes;
}

HttpReply ParseReply(std::string raw) {
  HttpReply reply;
  std::string_view rest = raw;
  while (true) {
    const std::size_t end = rest.find("\r\n\r\n");
    // Stops when no complete header block is left or the rest does not begin with a status line;
    // whatever remains is the body.
    if (end == std::string_view::npos || rest.substr(0, 5) != "HTTP/") break;
    const std::string_view head = rest.substr(0, end);
    rest = rest.substr(end + 4);
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view statusLine = head.substr(0, lineEnd);
    const std::size_t firstBlank = statusLine.find(' ');
    const std::size_t secondBlank = statusLine.find(' ', firstBlank + 1);
    // The status is the three characters after the first blank: `HTTP/1.1 204 No Content` gives
    // 204 with the reason `No Content`.
    reply.status = std::atoi(std::string(statusLine.substr(firstBlank + 1, 3)).c_str());
    reply.reason = secondBlank == std::string_view::npos ? "" : std::string(statusLine.substr(secondBlank + 1));
    // Cleared so the headers of a skipped 100 reply do not stay.
    reply.headers.clear();
    while (lineEnd != std::string_view::npos) {
      const std::size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      // The block was cut before CRLF CRLF, so its last line has no CRLF and runs to the end of
      // head.
      const std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
      const std::size_t colon = line.find(':');
      // Lines without a colon are skipped.
      if (colon == std::string_view::npos) continue;
      reply.headers.emplace_back(std::string(line.substr(0, colon)), std::string(TrimControl(line.substr(colon + 1))));
    }
    // Only a 100 reply goes round again: `HTTP/1.1 100 Continue` then `HTTP/1.1 200 OK` yields 200
    // with the body after the second block.
    if (reply.status != 100) break;
  }
  reply.body = std::string(rest);
  reply.raw = std::move(raw);
  return reply;
}

HttpReply SendRaw(std::uint16_t port, std::string_view bytes, std::chrono::milliseconds timeout) {
  HttpConnection connection(port);
  // A server may answer and close before it has read everything (a refused body, say): the
  // reply is read all the same.
  connection.Send(bytes, timeout);
  return connection.Receive(timeout);
}

HttpReply Send(std::uint16_t port, const HttpRequest& request, std::chrono::milliseconds timeout) {
  return SendRaw(port, FormatRequest(request), timeout);
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Each full group of three bytes gives four characters of six bits each, e.g. `Man` gives TWFu.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out.push_back(kAlphabet[(v >> shift) & 63]);
  }
  // Two leftover bytes give three characters and one '=', e.g. `Ma` gives TWE=; one leftover byte
  // gives two characters and '=='.
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string BasicAuthorization(std::string_view user, std::string_view password) {
  std::string credentials(user);
  credentials.append(":").append(password);
  return "Basic " + Base64(credentials);
}

}  // namespace kivo::test
