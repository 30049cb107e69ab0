#include "host/termination_signals.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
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

// The mask before the one TerminationSignals object of the process blocked its signals.
sigset_t previousMask;

}  // namespace

TerminationSignals::TerminationSignals() {
  const sigset_t set = TerminationSet();
  if (const int error = pthread_sigmask(SIG_BLOCK, &set, &previousMask))
    throw std::system_error(error, std::generic_category(), "Cannot block the termination signals");
}

TerminationSignals::~TerminationSignals() {
  const sigset_t set = TerminationSet();
  const timespec immediately{0, 0};
  while (sigtimedwait(&set, nullptr, &immediately) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

std::string TerminationSignals::Wait() {
  const sigset_t set = TerminationSet();
  int signal = 0;
  if (const int error = sigwait(&set, &signal))
    throw std::system_error(error, std::generic_category(), "Cannot wait for a termination signal");
  return signal == SIGINT ? "SIGINT" : "SIGTERM";
}

}  // namespace kivo
