/*
 * Blocks SIGTERM and SIGINT in the constructing thread, and threads created afterwards inherit
 * that mask; the signals are then taken with sigwait rather than by their default action. The
 * file-level variables hold the saved mask and the waiting thread. Cancel wakes that thread by
 * sending it SIGTERM, which Wait consumes and reports as nothing.
 */
#include "host/termination_signals.h"

#include <pthread.h>
#include <signal.h>

#include <mutex>
#include <system_error>

namespace kivo {

namespace {

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

// The state of the one TerminationSignals object of the process.
sigset_t previousMask;
std::mutex waiterLock;  // guards the three below
bool cancelled = false;
bool waiting = false;
pthread_t waiter;

}  // namespace

TerminationSignals::TerminationSignals() {
  const sigset_t set = TerminationSet();
  if (const int error = pthread_sigmask(SIG_BLOCK, &set, &previousMask))
    throw std::system_error(error, std::generic_category(), "Cannot block the termination signals");
  std::lock_guard lock(waiterLock);
  cancelled = false;
  waiting = false;
}

TerminationSignals::~TerminationSignals() {
  const sigset_t set = TerminationSet();
  const timespec immediately{0, 0};
  // Drains every request still pending, using a zero timeout, so that restoring the earlier mask
  // does not deliver one with its default action.
  while (sigtimedwait(&set, nullptr, &immediately) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

std::optional<std::string> TerminationSignals::Wait() {
  {
    std::lock_guard lock(waiterLock);
    if (cancelled) return std::nullopt;
    waiter = pthread_self();
    // Set under the lock before sigwait, so a Cancel that comes in between leaves its SIGTERM
    // pending on this thread and sigwait still returns.
    waiting = true;
  }
  const sigset_t set = TerminationSet();
  int signal = 0;
  const int error = sigwait(&set, &signal);
  std::lock_guard lock(waiterLock);
  waiting = false;
  if (cancelled) return std::nullopt;
  if (error) throw std::system_error(error, std::generic_category(), "Cannot wait for a termination signal");
  return signal == SIGINT ? "SIGINT" : "SIGTERM";
}

void TerminationSignals::Cancel() {
  std::lock_guard lock(waiterLock);
  cancelled = true;
  // Aimed at the waiting thread alone, which has the signal blocked: its sigwait returns.
  if (waiting) pthread_kill(waiter, SIGTERM);
}

TerminationSignalsUnblocked::TerminationSignalsUnblocked() {
  const sigset_t set = TerminationSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TerminationSignalsUnblocked::~TerminationSignalsUnblocked() {
  const sigset_t set = TerminationSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace kivo
