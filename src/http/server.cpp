#include "http/server.h"

#include "http/connection.h"
#include "http/lane.h"
#include "http/listener.h"
#include "http/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace kivo::http {

// Everything that exists while the server listens. Members are destroyed in reverse order: the
// listeners before the lanes whose contexts hold their sockets, the workers (and any task left,
// which holds a connection) before the lanes, and the lanes (and with them every connection)
// before the core the connections refer to. The core only keeps a reference to the workers.
struct Server::Running {
  // A thread for every handler slot and one for every lane, so that neither ever waits for a
  // thread however many handlers block.
  Running(const Handler& handler, const AnswersAtOnce& answersAtOnce, const ServerOptions& options)
      : core(handler, answersAtOnce, options, workers),
        workers(std::max<std::size_t>(options.maxConcurrentHandlers, 1) + std::max(options.ioThreads, 1)) {
    for (int i = 0; i < std::max(options.ioThreads, 1); ++i) lanes.push_back(std::make_unique<Lane>(workers));
  }

  ServerCore core;
  std::vector<std::unique_ptr<Lane>> lanes;
  WorkerPool workers;
  std::vector<std::unique_ptr<Listener>> listeners;
  std::uint16_t port = 0;
};

Server::Server(Handler handler, ServerOptions options, AnswersAtOnce answersAtOnce)
    : handler_(std::move(handler)), answersAtOnce_(std::move(answersAtOnce)), options_(options) {}

Server::~Server() { Stop(); }

void Server::Start(std::uint16_t port) {
  std::lock_guard lock(control_);
  if (running_) return;

  auto running = std::make_unique<Running>(handler_, answersAtOnce_, options_);
  boost::system::error_code error;
  std::vector<boost::asio::ip::tcp::acceptor> acceptors;
  // With port 0 the IPv6 socket takes the port the IPv4 one was given, which may be taken on
  // IPv6; another free port is then tried.
  for (int attempt = 0; attempt < 5; ++attempt) {
    acceptors = BindListeningSockets(running->lanes, port, error);
    if (error != boost::asio::error::address_in_use || port != 0) break;
  }
  if (error) throw std::system_error(std::error_code(error.value(), std::system_category()));

  running->port = acceptors.front().local_endpoint().port();
  for (std::size_t i = 0; i < acceptors.size(); ++i) {
    Lane& ownLane = *running->lanes[i % running->lanes.size()];
    running->listeners.push_back(std::make_unique<Listener>(std::move(acceptors[i]), ownLane, running->lanes, running->core));
  }
  for (auto& listener : running->listeners) listener->Start();
  for (auto& lane : running->lanes) lane->Run();
  running_ = std::move(running);
}

void Server::Stop() {
  std::lock_guard lock(control_);
  if (!running_) return;
  Running& running = *running_;
  for (auto& lane : running.lanes) lane->Halt();
  for (auto& listener : running.listeners) listener->Close();
  for (auto& lane : running.lanes) lane->CloseAll();
  running.core.busy.AbortAll();
  running.workers.Join();
  // Let every cancelled operation end while all lanes still exist: an accept pending on one lane
  // holds a socket made for another. The replies of handlers that were running end here too.
  for (bool ran = true; ran;) {
    ran = false;
    for (auto& lane : running.lanes) ran = lane->Drain() > 0 || ran;
  }
  running_.reset();
}

bool Server::IsListening() const {
  std::lock_guard lock(control_);
  return running_ != nullptr;
}

std::uint16_t Server::Port() const {
  std::lock_guard lock(control_);
  return running_ ? running_->port : 0;
}

}  // namespace kivo::http
