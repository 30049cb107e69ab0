// The threads on which handlers run: a fixed set that takes tasks in the order posted.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kivo::http {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // `task` must not throw.
  void Post(std::function<void()> task);
  // Runs every task posted so far, then ends the threads. Posting afterwards is not allowed.
  void Join();

 private:
  struct Worker {
    std::condition_variable wake;
    std::function<void()> task;  // handed over by Post while the worker sleeps
    std::thread thread;
  };

  void Work(Worker& self);

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  // Sleeping workers, the one that fell asleep last on top: waking it is cheapest, as its thread
  // most likely still has its processor and caches.
  std::vector<Worker*> sleeping_;
  bool joining_ = false;
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace kivo::http
