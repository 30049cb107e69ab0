// One client connection: reads one request within the limits, has the handler run on a worker
// thread (or, for a request answered at once, while its lane pauses), writes the reply and closes.
// Lives on one lane; only its handler runs elsewhere.
#pragma once

#include "http/lane.h"
#include "http/request.h"
#include "http/request_reader.h"
#include "http/response.h"
#include "http/server.h"
#include "http/worker_pool.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kivo::http {

class Connection;

// The connections whose handler runs: no lane holds them meanwhile, and Stop must reach them.
class BusyConnections {
 public:
  using Position = std::list<std::shared_ptr<Connection>>::iterator;

  Position Add(std::shared_ptr<Connection> connection);
  void Remove(Position position);
  // Closes each one's socket, so that its client sees the connection end and its reply is lost.
  void AbortAll();

 private:
  std::mutex mutex_;
  std::list<std::shared_ptr<Connection>> connections_;
};

// What the connections of one running server share.
struct ServerCore {
  ServerCore(const Handler& handler, const AnswersAtOnce& answersAtOnce, const ServerOptions& options,
             WorkerPool& workers)
      : handler(handler), answersAtOnce(answersAtOnce), options(options), workers(workers) {}

  const Handler& handler;
  const AnswersAtOnce& answersAtOnce;
  const ServerOptions& options;
  WorkerPool& workers;
  // Handler slots in use; taken on a lane, given back by the worker when the handler returns.
  std::atomic<std::size_t> busyHandlers{0};
  BusyConnections busy;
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
  // From any thread while the handler runs: the reply will not be sent, and the socket closes.
  void Abort();

 private:
  void OnHeaderRead(const boost::system::error_code& error);
  void ReadBody();
  void OnReadFailed(const boost::system::error_code& error);
  void Dispatch();
  void RunHandler(std::shared_ptr<Connection> self);
  bool WriteWithoutWaiting();
  void SendReply(std::string bytes, bool thenLinger);
  void WriteRest();
  void Linger();
  void Close();

  boost::asio::ip::tcp::socket socket_;
  ServerCore& core_;
  Lane& lane_;
  Lane::Registration registration_;
  bool registered_ = false;
  Clock::time_point deadline_ = Clock::time_point::max();

  // While the handler runs the socket belongs to the worker, which writes the reply itself when
  // the socket takes it at once; Stop may abort it meanwhile.
  BusyConnections::Position busyPosition_;
  std::mutex socketMutex_;
  bool aborted_ = false;

  boost::beast::flat_buffer buffer_;
  RequestReader reader_;
  std::optional<Request> request_;
  bool headersOnly_ = false;
  Response response_;
  std::string reply_;
  std::size_t replySent_ = 0;
};

}  // namespace kivo::http
