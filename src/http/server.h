// The HTTP server: listens on one port, reads each request on an I/O thread, runs the handler on a
// worker thread (or at once, see AnswersAtOnce), sends the reply and closes the connection (one
// request per connection).
#pragma once

#include "http/request.h"
#include "http/response.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace kivo::http {

// Runs on a worker thread and may block (on the database, say), unless its request was judged to
// be answered at once (see AnswersAtOnce). An exception that escapes it is answered with the
// Internal Application Error page.
using Handler = std::function<void(const Request&, Response&)>;

// Tells, on an I/O thread and without waiting, whether the handler answers `request` at once:
// without the database, the network or a lock held for long. Such a request's handler runs on
// the thread that read it, which spares handing it to another thread; should it find that it
// must wait after all, it calls WillWait first. Must not throw.
using AnswersAtOnce = std::function<bool(const Request& request)>;

// Called by a handler before it waits when its request was judged to be answered at once: the
// thread's I/O work passes to another thread, so the connections it serves are not held up.
// Anywhere else it does nothing.
void WillWait();

struct ServerOptions {
  std::size_t maxBodyBytes = 64u << 20;    // a larger body is refused with 413 without reading it
  std::size_t maxHeaderBytes = 64u << 10;  // a larger request line and header block get 431
  std::chrono::seconds headerTimeout{30};  // from accepting until the header block is in
  std::chrono::seconds bodyTimeout{120};   // from the end of the header block until the body is in
  std::chrono::seconds replyTimeout{120};  // for the client to take the reply
  std::size_t maxConcurrentHandlers = 32;  // requests beyond get the concurrent-connections reply
  int ioThreads = 2;
};

class Server {
 public:
  explicit Server(Handler handler, ServerOptions options = {}, AnswersAtOnce answersAtOnce = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Listens on every IPv4 address and, where the system has IPv6, on every IPv6 address (IPv6
  // only), all on `port`; 0 picks a free port (see Port()). When any address can't be bound,
  // closes what this attempt bound and throws std::system_error with the operating system's
  // message; the server stays stopped. Does nothing when already listening.
  void Start(std::uint16_t port);

  // Closes the listeners and every client connection, then waits until every running handler has
  // returned (their replies are lost). Does nothing when stopped. Must not be called by a handler.
  void Stop();

  bool IsListening() const;
  // The port listened on; 0 when stopped.
  std::uint16_t Port() const;

 private:
  struct Running;

  const Handler handler_;
  const AnswersAtOnce answersAtOnce_;
  const ServerOptions options_;
  mutable std::mutex control_;  // serialises Start, Stop and the state queries
  std::unique_ptr<Running> running_;
};

}  // namespace kivo::http
