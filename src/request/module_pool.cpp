/*
 * Hands out Twebdm modules to concurrent requests, at most maxConnections_ at a time. lists_
 * guards the lists and the count: modules_ owns every module made, idle_ holds those free for
 * reuse, and inUse_ counts leases. A Lease gives its module back when destroyed, and Acquire
 * reuses the longest-idle module first.
 */
#include "request/module_pool.h"

#include "http/server.h"

#include <stdexcept>

namespace kivo {

namespace {
constexpr const char* kTooManyModules = "Maximum number of concurrent connections exceeded.  Please try again later";
}

ModulePool::ModulePool(Factory factory, std::size_t maxConnections)
    : factory_(std::move(factory)), maxConnections_(maxConnections) {}

ModulePool::Lease::~Lease() {
  if (module_ != nullptr) pool_.GiveBack(module_);
}

ModulePool::Lease ModulePool::Acquire() {
  {
    std::lock_guard lock(lists_);
    // The slot is reserved before any module is made, so concurrent callers cannot pass the limit
    // while creation runs.
    if (inUse_ >= maxConnections_) throw std::runtime_error(kTooManyModules);
    ++inUse_;
    if (!idle_.empty()) {
      Twebdm* module = idle_.front();
      idle_.pop_front();
      return Lease(*this, module);
    }
  }
  // Making a module opens its database connection.
  http::WillWait();
  try {
    std::unique_ptr<Twebdm> made;
    {
      std::lock_guard creation(creating_);
      // creating_ lets only one module be made at a time, while lists_ stays free for other leases
      // and returns.
      made = factory_();
    }
    Twebdm* module = made.get();
    std::lock_guard lock(lists_);
    modules_.push_back(std::move(made));
    return Lease(*this, module);
  } catch (...) {
    std::lock_guard lock(lists_);
    --inUse_;
    throw;
  }
}

void ModulePool::GiveBack(Twebdm* module) {
  std::lock_guard lock(lists_);
  idle_.push_back(module);
  --inUse_;
}

std::size_t ModulePool::ModuleCount() const {
  std::lock_guard lock(lists_);
  return modules_.size();
}

std::size_t ModulePool::IdleCount() const {
  std::lock_guard lock(lists_);
  return idle_.size();
}

void ModulePool::ReleaseModules() {
  std::vector<std::unique_ptr<Twebdm>> released;
  {
    std::lock_guard lock(lists_);
    idle_.clear();
    // The modules are destroyed when `released` goes out of scope, after lists_ is unlocked.
    released.swap(modules_);
  }
}

}  // namespace kivo
