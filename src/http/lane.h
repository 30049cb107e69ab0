// One I/O thread of the server: an io_context run by a single thread, the connections it serves,
// and a sweep that closes those past their deadline. While a connection belongs to a lane only the
// lane's thread touches it, so it needs no lock or strand; while its handler runs it belongs to no
// lane (see Connection).
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <list>
#include <memory>
#include <thread>

namespace kivo::http {

class Connection;

class Lane {
 public:
  using Registration = std::list<std::shared_ptr<Connection>>::iterator;

  Lane();
  ~Lane();
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  boost::asio::io_context& Context() { return context_; }

  // Starts the thread and the deadline sweep.
  void Run();
  // Stops the context and joins the thread. Afterwards nothing runs on the lane unless the
  // caller runs it (Drain), and the caller may close its sockets (CloseAll) while other threads
  // still post to it.
  void Halt();
  // True once halted: what still runs (in Drain) only winds down.
  bool Halted() const { return halted_; }
  // After Halt: closes every connection, so its client sees the connection end.
  void CloseAll();
  // After Halt: runs what is ready (cancelled operations ending, say) on the calling thread;
  // returns how many handlers ran.
  std::size_t Drain();

  // On the lane's thread: the lane keeps the connection until it is removed.
  Registration Add(std::shared_ptr<Connection> connection);
  void Remove(Registration registration);
  // How many connections the lane holds; read from any thread, so only an estimate there.
  std::size_t Load() const { return load_.load(std::memory_order_relaxed); }

 private:
  void ScheduleSweep();

  boost::asio::io_context context_{1};
  boost::asio::steady_timer sweepTimer_{context_};
  std::list<std::shared_ptr<Connection>> connections_;
  std::atomic<std::size_t> load_{0};
  bool halted_ = false;  // written after the thread has ended
  std::thread thread_;
};

}  // namespace kivo::http
