// One I/O loop of the server: an io_context run by one thread at a time, the connections it serves,
// and a sweep that closes those past their deadline. While a connection belongs to a lane only the
// thread running the lane touches it, so it needs no lock or strand; while its handler runs it
// belongs to no lane (see Connection).
//
// A lane runs on a thread of the worker pool, and may change threads: a thread running it can
// yield it to run a handler itself, and another thread of the pool then continues the lane. A
// handler that answers at once may also run while the lane pauses, on the lane's thread, which
// then goes on with the lane; should that handler have to wait after all (WillWait), another
// thread continues the lane first. A thread never runs a lane and a waiting handler at once, and
// the pool holds a thread for every handler slot and every lane, so a blocking handler never holds
// up reading or writing.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

namespace kivo::http {

class Connection;
class WorkerPool;

class Lane {
 public:
  using Registration = std::list<std::shared_ptr<Connection>>::iterator;

  explicit Lane(WorkerPool& pool);
  ~Lane();
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;

  boost::asio::io_context& Context() { return context_; }

  // Starts the deadline sweep and the loop, on a thread of the pool.
  void Run();
  // Stops the loop and waits until no thread runs it, nor will. Afterwards nothing runs on the
  // lane unless the caller runs it (Drain), and the caller may close its sockets (CloseAll) while
  // other threads still post to it.
  void Halt();
  // On the thread running the lane, from a handler of its context: once that handler returns,
  // this thread leaves the lane and runs `task`. The caller sees to it that a thread of the pool
  // calls Continue, which goes on with the lane. At most one task per handler.
  void Yield(std::function<void()> task);
  // On a thread of the pool, once for each Yield: runs the lane (after the yielding thread has
  // left it) until it is halted or yielded again.
  void Continue() { Loop(); }
  // On the thread running the lane, from a handler of its context: once that handler returns,
  // the lane pauses while this thread runs `task`, and then goes on on this thread. Should `task`
  // call WillWait, the lane goes on on another thread of the pool at once instead. At most one
  // task per handler, and not together with Yield.
  void Pause(std::function<void()> task);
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
  friend void WillWait();

  void ScheduleSweep();
  void Loop();
  // From the task of Pause, on its thread: another thread of the pool continues the lane.
  void HandOn();

  WorkerPool& pool_;
  boost::asio::io_context context_{1};
  boost::asio::steady_timer sweepTimer_{context_};
  std::list<std::shared_ptr<Connection>> connections_;
  std::atomic<std::size_t> load_{0};
  std::function<void()> yielded_;  // set and taken by the thread running the lane
  std::function<void()> paused_;   // likewise

  std::mutex mutex_;  // guards the four members below
  std::condition_variable changed_;
  int owners_ = 0;          // loops started, or promised by Yield, that have not ended
  bool running_ = false;    // a thread is inside the context's run
  bool halting_ = false;
  bool halted_ = false;     // written once no loop runs, nor will; read without the lock after
};

}  // namespace kivo::http
