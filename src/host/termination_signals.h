// The operating system's requests to end the program (on POSIX: SIGTERM from a service manager or
// `kill`, SIGINT from Ctrl+C at a terminal) taken as an ordinary event, so that the program can
// stop the server and release the database connections before it ends. Taking them over matters
// beyond a clean exit: once loaded, the Firebird client library catches these signals itself and
// shuts every database connection down while the program runs on.
//
// termination_signals_posix.cpp holds the POSIX form; a Windows build supplies its own file (a
// console control handler) behind the same class.
#pragma once

#include <optional>
#include <string>

namespace kivo {

// At most one exists at a time.
class TerminationSignals {
 public:
  // From here on a termination request no longer ends the process but waits for Wait(). Create
  // this before any other thread exists, so that every thread inherits the arrangement and none
  // of them is interrupted.
  TerminationSignals();
  // Forgets requests that arrived meanwhile and restores the earlier arrangement. No Wait() may
  // still be running.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Blocks until a termination request arrives (one that arrived earlier counts at once) and
  // returns its name, such as "SIGTERM"; nothing once Cancel() was called.
  std::optional<std::string> Wait();
  // Makes a running Wait(), or the next one, return nothing: for a thread that waits while the
  // program may also end by other means. Any thread may call it.
  void Cancel();
};

// Within its lifetime the calling thread takes termination requests in the ordinary way again.
// For starting another program (a browser, say), which inherits the starting thread's
// arrangement and must not be left deaf to SIGTERM and SIGINT.
class TerminationSignalsUnblocked {
 public:
  TerminationSignalsUnblocked();
  ~TerminationSignalsUnblocked();
  TerminationSignalsUnblocked(const TerminationSignalsUnblocked&) = delete;
  TerminationSignalsUnblocked& operator=(const TerminationSignalsUnblocked&) = delete;
};

}  // namespace kivo
