// The pool of request-handling modules: at most 32 in use at once, idle ones reused longest-idle
// first, new ones made on demand and kept until the process ends.
#pragma once

#include "request/webModule.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kivo {

class ModulePool {
 public:
  using Factory = std::function<std::unique_ptr<Twebdm>()>;
  static constexpr std::size_t kMaxConnections = 32;

  explicit ModulePool(Factory factory, std::size_t maxConnections = kMaxConnections);
  ModulePool(const ModulePool&) = delete;
  ModulePool& operator=(const ModulePool&) = delete;

  // A module taken for one request; going out of scope puts it at the end of the idle list.
  class Lease {
   public:
    Lease(Lease&& other) noexcept : pool_(other.pool_), module_(other.module_) { other.module_ = nullptr; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();
    Twebdm& operator*() const { return *module_; }
    Twebdm* operator->() const { return module_; }

   private:
    friend class ModulePool;
    Lease(ModulePool& pool, Twebdm* module) : pool_(pool), module_(module) {}
    ModulePool& pool_;
    Twebdm* module_;
  };

  // Takes the module that has been idle longest, or makes a new one when none is idle. New
  // modules are made one at a time (their connections open one after another), outside the lock
  // that guards the lists. Throws std::runtime_error with the concurrent-connections text when
  // every module is in use.
  Lease Acquire();

  std::size_t ModuleCount() const;
  std::size_t IdleCount() const;

  // Releases every module and its connection; only when no request is being served.
  void ReleaseModules();

 private:
  void GiveBack(Twebdm* module);

  const Factory factory_;
  const std::size_t maxConnections_;
  mutable std::mutex lists_;           // guards the three members below
  std::vector<std::unique_ptr<Twebdm>> modules_;
  std::deque<Twebdm*> idle_;
  std::size_t inUse_ = 0;
  std::mutex creating_;                // new connections are opened one at a time
};

}  // namespace kivo
