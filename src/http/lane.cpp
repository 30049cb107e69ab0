#include "http/lane.h"

#include "http/connection.h"
#include "http/server.h"
#include "http/worker_pool.h"

namespace kivo::http {

namespace {

// Deadlines are checked this often, so a connection outlives its deadline by at most this much.
constexpr std::chrono::milliseconds kSweepInterval{250};

// The lane whose thread runs a task of Pause on this thread, while that task may still hand the
// lane on.
thread_local Lane* pausedLane = nullptr;

}  // namespace

void WillWait() {
  Lane* lane = pausedLane;
  if (lane == nullptr) return;
  pausedLane = nullptr;
  lane->HandOn();
}

Lane::Lane(WorkerPool& pool) : pool_(pool) {}

Lane::~Lane() { Halt(); }

void Lane::Run() {
  ScheduleSweep();
  {
    std::lock_guard lock(mutex_);
    ++owners_;
  }
  pool_.Post([this] { Loop(); });
}

void Lane::Loop() {
  {
    // A thread that continues a yielded lane may get here before the yielding one has left it.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !running_ || halting_; });
    if (halting_) {
      --owners_;
      changed_.notify_all();
      return;
    }
    running_ = true;
    // Restarted under the lock that Halt stops under, so no stop is lost to a late restart.
    context_.restart();
  }
  for (;;) {
    context_.run();  // returns when halted, yielded or paused
    if (std::function<void()> task = std::move(paused_)) {
      paused_ = nullptr;
      pausedLane = this;
      task();
      const bool handedOn = pausedLane == nullptr;
      pausedLane = nullptr;
      // Handed on, this thread's share of the lane went to the thread that continues it.
      if (handedOn) return;
      std::lock_guard lock(mutex_);
      if (!halting_) {
        context_.restart();
        continue;
      }
    }
    break;
  }
  std::function<void()> task = std::move(yielded_);
  yielded_ = nullptr;
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    --owners_;
    changed_.notify_all();
  }
  if (task) task();
}

void Lane::Yield(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    ++owners_;  // the thread that will call Continue
  }
  yielded_ = std::move(task);
  context_.stop();
}

void Lane::Pause(std::function<void()> task) {
  paused_ = std::move(task);
  context_.stop();
}

void Lane::HandOn() {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    changed_.notify_all();
  }
  // The share of the lane this thread held passes to the posted loop, so a Halt meanwhile waits
  // for that loop, which ends at once when it finds the lane halting.
  pool_.Post([this] { Loop(); });
}

void Lane::Halt() {
  std::unique_lock lock(mutex_);
  if (halted_) return;
  halting_ = true;
  context_.stop();
  changed_.notify_all();
  changed_.wait(lock, [&] { return owners_ == 0; });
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
