// One client connection: reads one request within the limits, has the handler run on a worker
// thread, writes the reply and closes. Lives on one lane; only its handler runs elsewhere.
#pragma once

#include "http/lane.h"
#include "http/request.h"
#include "http/request_reader.h"
#include "http/response.h"
#include "http/server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace kivo::http {

// What the connections of one running server share.
struct ServerCore {
  const Handler& handler;
  const ServerOptions& options;
  boost::asio::thread_pool& workers;
  // Handler slots in use; taken on a lane, given back by the worker when the handler returns.
  std::atomic<std::size_t> busyHandlers{0};
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Clock = std::chrono::steady_clock;

  Connection(boost::asio::ip::tcp::socket socket, ServerCore& core, Lane& lane);

  // On the lane's thread: joins the lane and starts reading.
  void Start();
  // Closes the connection when its current deadline (reading, or the client taking the reply)
  // has passed: the pending read or write ends with an error, and the connection finishes. A
  // connection whose handler runs has no deadline.
  void CloseIfPast(Clock::time_point now);
  // On the lane's thread, or after the lane halted: closes the socket and leaves the lane. What
  // is still pending ends with an error and does nothing more.
  void Finish();

 private:
  void OnHeaderRead(const boost::system::error_code& error);
  void ReadBody();
  void OnReadFailed(const boost::system::error_code& error);
  void Dispatch();
  void RunHandler(std::shared_ptr<Connection> self);
  void SendReply(std::string bytes, bool thenLinger);
  void Linger();
  void Close();

  boost::asio::ip::tcp::socket socket_;
  ServerCore& core_;
  Lane& lane_;
  Lane::Registration registration_;
  bool registered_ = false;
  Clock::time_point deadline_ = Clock::time_point::max();

  boost::beast::flat_buffer buffer_;
  RequestReader reader_;
  std::optional<Request> request_;
  bool headersOnly_ = false;
  Response response_;
  std::string reply_;
};

}  // namespace kivo::http
