#include "http/connection.h"

#include "http/reply_writer.h"
#include "http/server_replies.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>

namespace kivo::http {

namespace beast_http = boost::beast::http;
using boost::system::error_code;

namespace {

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// After an error reply sent before the request was read whole, the rest of what the client sends
// is read and dropped for this long: closing with unread data would reset the connection, and the
// client could lose the reply.
constexpr std::chrono::seconds kLingerTime{2};

// Who runs a request's handler: the thread of the pool it was given to, or, when the lane runs
// out of work before that thread wakes, the lane's own thread.
enum class HandlerClaim { Open, Worker, Lane };

Response StatusOnly(int status) {
  Response response;
  response.SetStatus(status);
  return response;
}

}  // namespace

BusyConnections::Position BusyConnections::Add(std::shared_ptr<Connection> connection) {
  std::lock_guard lock(mutex_);
  return connections_.insert(connections_.end(), std::move(connection));
}

void BusyConnections::Remove(Position position) {
  std::lock_guard lock(mutex_);
  connections_.erase(position);
}

void BusyConnections::AbortAll() {
  std::lock_guard lock(mutex_);
  for (const std::shared_ptr<Connection>& connection : connections_) connection->Abort();
}

Connection::Connection(boost::asio::ip::tcp::socket socket, ServerCore& core, Lane& lane)
    : socket_(std::move(socket)),
      core_(core),
      lane_(lane),
      reader_(core.options.maxHeaderBytes, core.options.maxBodyBytes) {}

void Connection::Start() {
  if (lane_.Halted()) return Close();
  registration_ = lane_.Add(shared_from_this());
  registered_ = true;
  deadline_ = Clock::now() + core_.options.headerTimeout;
  beast_http::async_read_header(socket_, buffer_, reader_, [self = shared_from_this()](error_code error, std::size_t) {
    self->OnHeaderRead(error);
  });
}

void Connection::Close() {
  error_code ignored;
  socket_.close(ignored);
}

void Connection::CloseIfPast(Clock::time_point now) {
  if (now >= deadline_) Close();
}

void Connection::OnHeaderRead(const error_code& error) {
  if (error) return OnReadFailed(error);
  if (reader_.is_done()) return Dispatch();
  deadline_ = Clock::now() + core_.options.bodyTimeout;
  if (!reader_.ExpectsContinue()) return ReadBody();
  boost::asio::async_write(socket_, boost::asio::buffer(kContinue.data(), kContinue.size()),
                           [self = shared_from_this()](error_code error, std::size_t) {
                             if (error) return self->Finish();
                             self->ReadBody();
                           });
}

void Connection::ReadBody() {
  beast_http::async_read(socket_, buffer_, reader_, [self = shared_from_this()](error_code error, std::size_t) {
    if (error) return self->OnReadFailed(error);
    self->Dispatch();
  });
}

void Connection::OnReadFailed(const error_code& error) {
  // The connection ended, timed out or was closed by Stop: nobody to answer.
  if (error.category() != beast_http::make_error_code(beast_http::error::end_of_stream).category() ||
      error == beast_http::error::end_of_stream || error == beast_http::error::partial_message)
    return Finish();
  const int status = error == beast_http::error::header_limit ? 431
                     : error == beast_http::error::body_limit ? 413
                                                              : 400;
  SendReply(WriteReply(StatusOnly(status), false), true);
}

void Connection::Dispatch() {
  if (lane_.Halted()) return Finish();  // a request read just before Stop: no handler runs
  deadline_ = Clock::time_point::max();
  request_.emplace(reader_.TakeRequest());
  headersOnly_ = request_->LineMethod() == "HEAD";

  if (HasUnsupportedAuthorizationScheme(*request_))
    return SendReply(WriteReply(UnsupportedAuthorizationSchemeReply(), headersOnly_, kBasicChallengeHeader), false);

  // A request that finds every slot taken is refused at once, never queued.
  if (core_.busyHandlers.fetch_add(1) >= core_.options.maxConcurrentHandlers) {
    core_.busyHandlers.fetch_sub(1);
    return SendReply(WriteReply(ConcurrencyLimitReply(), headersOnly_), false);
  }
  registered_ = false;
  lane_.Remove(registration_);
  busyPosition_ = core_.busy.Add(shared_from_this());
  if (core_.answersAtOnce && core_.answersAtOnce(*request_)) {
    // Handing such a request to another thread would cost more than answering it.
    lane_.Pause([self = shared_from_this()]() mutable {
      Connection& connection = *self;
      connection.RunHandler(std::move(self));
    });
    return;
  }
  // The handler goes to an idle thread of the pool. Should the lane run out of work before that
  // thread has woken (a quiet server), the lane's own thread takes the handler back and runs it
  // at once, and the woken thread continues the lane instead: the request then waits for no
  // thread to wake, and under load the lane never waits for one either.
  auto claim = std::make_shared<std::atomic<HandlerClaim>>(HandlerClaim::Open);
  core_.workers.Post([self = shared_from_this(), claim]() mutable {
    HandlerClaim open = HandlerClaim::Open;
    if (claim->compare_exchange_strong(open, HandlerClaim::Worker)) {
      Connection& connection = *self;
      connection.RunHandler(std::move(self));
    } else {
      self->lane_.Continue();
    }
  });
  boost::asio::post(lane_.Context(), [self = shared_from_this(), claim]() mutable {
    HandlerClaim open = HandlerClaim::Open;
    if (!claim->compare_exchange_strong(open, HandlerClaim::Lane)) return;
    Lane& lane = self->lane_;
    lane.Yield([self = std::move(self)]() mutable {
      Connection& connection = *self;
      connection.RunHandler(std::move(self));
    });
  });
}

// On a thread that runs no lane, or while the lane pauses for it: the connection has left its
// lane, so nothing there touches it meanwhile.
void Connection::RunHandler(std::shared_ptr<Connection> self) {
  try {
    try {
      core_.handler(*request_, response_);
    } catch (const std::exception& exception) {
      SetInternalErrorReply(response_, exception.what(), request_->Path());
    } catch (...) {
      SetInternalErrorReply(response_, "Unknown exception", request_->Path());
    }
    reply_ = WriteReply(response_, headersOnly_);
    // The reply bytes hold the body now; a large reply must not stay in memory twice.
    response_ = Response();
    request_.reset();
  } catch (...) {
    // Only running out of memory gets here; the connection closes without a reply.
    reply_.clear();
  }
  core_.busyHandlers.fetch_sub(1);

  // Small replies go out at once from here, which spares a round trip through the lane.
  bool done = true;
  {
    std::lock_guard lock(socketMutex_);
    if (!aborted_) done = reply_.empty() || WriteWithoutWaiting();
    if (done) Close();
  }
  core_.busy.Remove(busyPosition_);
  if (!done) boost::asio::post(lane_.Context(), [self = std::move(self)] { self->WriteRest(); });
}

// Writes as much of the reply as the socket takes without waiting; true when all of it went out
// or the connection failed, false when the rest must wait for the client.
bool Connection::WriteWithoutWaiting() {
  error_code error;
  socket_.non_blocking(true, error);
  while (!error && replySent_ < reply_.size()) {
    replySent_ += socket_.write_some(boost::asio::buffer(reply_.data() + replySent_, reply_.size() - replySent_), error);
  }
  return error != boost::asio::error::would_block && error != boost::asio::error::try_again;
}

void Connection::Abort() {
  std::lock_guard lock(socketMutex_);
  aborted_ = true;
  Close();
}

// Back on the lane: the client takes the rest of the reply within the reply time.
void Connection::WriteRest() {
  if (lane_.Halted()) return Close();  // stopping: the rest of the reply is lost
  registration_ = lane_.Add(shared_from_this());
  registered_ = true;
  deadline_ = Clock::now() + core_.options.replyTimeout;
  boost::asio::async_write(socket_, boost::asio::buffer(reply_.data() + replySent_, reply_.size() - replySent_),
                           [self = shared_from_this()](error_code, std::size_t) { self->Finish(); });
}

void Connection::SendReply(std::string bytes, bool thenLinger) {
  reply_ = std::move(bytes);
  deadline_ = Clock::now() + core_.options.replyTimeout;
  boost::asio::async_write(socket_, boost::asio::buffer(reply_),
                           [self = shared_from_this(), thenLinger](error_code error, std::size_t) {
                             if (error || !thenLinger) return self->Finish();
                             error_code ignored;
                             self->socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
                             self->deadline_ = Clock::now() + kLingerTime;
                             self->Linger();
                           });
}

void Connection::Linger() {
  buffer_.clear();
  socket_.async_read_some(buffer_.prepare(16 * 1024), [self = shared_from_this()](error_code error, std::size_t) {
    if (error) return self->Finish();
    self->Linger();
  });
}

void Connection::Finish() {
  deadline_ = Clock::time_point::max();
  Close();
  if (registered_) {
    registered_ = false;
    lane_.Remove(registration_);
  }
}

}  // namespace kivo::http
