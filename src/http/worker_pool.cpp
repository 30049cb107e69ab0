/*
 * Runs posted tasks on a fixed set of threads: Post either hands a task straight to the slot of
 * the worker that fell asleep last, or queues it, and each worker drains the queue before sleeping
 * again. Join sets joining_ under the mutex, and a worker returns only once the queue is empty.
 */
#include "http/worker_pool.h"

namespace kivo::http {

WorkerPool::WorkerPool(std::size_t threads) {
  workers_.reserve(threads);
  sleeping_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    workers_.push_back(std::make_unique<Worker>());
    Worker& worker = *workers_.back();
    worker.thread = std::thread([this, &worker] { Work(worker); });
  }
}

WorkerPool::~WorkerPool() { Join(); }

void WorkerPool::Post(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (sleeping_.empty()) {
    tasks_.push_back(std::move(task));
    return;
  }
  // Removing the worker from sleeping_ while the lock is held keeps a second Post from handing it
  // another task.
  Worker* worker = sleeping_.back();
  sleeping_.pop_back();
  worker->task = std::move(task);
  lock.unlock();
  worker->wake.notify_one();
}

void WorkerPool::Join() {
  std::unique_lock lock(mutex_);
  joining_ = true;
  for (Worker* worker : sleeping_) worker->wake.notify_one();
  lock.unlock();
  for (auto& worker : workers_)
    if (worker->thread.joinable()) worker->thread.join();
}

void WorkerPool::Work(Worker& self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!tasks_.empty()) {
      self.task = std::move(tasks_.front());
      tasks_.pop_front();
    } else if (joining_) {
      return;
    } else {
      sleeping_.push_back(&self);
      self.wake.wait(lock, [&] { return self.task || joining_; });
      if (!self.task) {
        // Woken to end; it may still be listed as sleeping.
        std::erase(sleeping_, &self);
        continue;
      }
    }
    std::function<void()> task = std::move(self.task);
    self.task = nullptr;
    lock.unlock();
    task();
    // Released before relocking, so the task's captures are destroyed without mutex_ held.
    task = nullptr;
    lock.lock();
  }
}

}  // namespace kivo::http
