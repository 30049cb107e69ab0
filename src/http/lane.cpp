#include "http/lane.h"

#include "http/connection.h"

namespace kivo::http {

namespace {

// Deadlines are checked this often, so a connection outlives its deadline by at most this much.
constexpr std::chrono::milliseconds kSweepInterval{250};

}  // namespace

Lane::Lane() = default;

Lane::~Lane() { Halt(); }

void Lane::Run() {
  ScheduleSweep();
  thread_ = std::thread([this] { context_.run(); });
}

void Lane::Halt() {
  context_.stop();
  if (thread_.joinable()) thread_.join();
  halted_ = true;
  sweepTimer_.cancel();
}

void Lane::CloseAll() {
  // Finishing a connection removes it from the list.
  while (!connections_.empty()) connections_.front()->Finish();
}

std::size_t Lane::Drain() {
  context_.restart();
  return context_.poll();
}

Lane::Registration Lane::Add(std::shared_ptr<Connection> connection) {
  load_.fetch_add(1, std::memory_order_relaxed);
  return connections_.insert(connections_.end(), std::move(connection));
}

void Lane::Remove(Registration registration) {
  load_.fetch_sub(1, std::memory_order_relaxed);
  connections_.erase(registration);
}

void Lane::ScheduleSweep() {
  sweepTimer_.expires_after(kSweepInterval);
  sweepTimer_.async_wait([this](const boost::system::error_code& error) {
    if (error) return;
    const auto now = std::chrono::steady_clock::now();
    // Closing only cancels the pending operation; its handler runs later and removes the
    // connection, so the list does not change under this loop.
    for (const std::shared_ptr<Connection>& connection : connections_) connection->CloseIfPast(now);
    ScheduleSweep();
  });
}

}  // namespace kivo::http
