// The operating system's requests to end the program (on POSIX: SIGTERM from a service manager,
// SIGINT from Ctrl+C at a terminal) taken as an ordinary event that the headless runner waits for,
// so that it can stop the server and release the database connections before the process ends.
// termination_signals_posix.cpp holds the POSIX form; a Windows build supplies its own file
// (a console control handler) behind the same class.
#pragma once

#include <string>

namespace kivo {

// At most one exists at a time.
class TerminationSignals {
 public:
  // From here on a termination request no longer ends the process but waits for Wait(). Create
  // this before any other thread exists, so that every thread inherits the arrangement and none
  // of them is interrupted.
  TerminationSignals();
  // Forgets requests that arrived after Wait() returned and restores the earlier arrangement.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Blocks until a termination request arrives (one that arrived earlier counts at once) and
  // returns its name, such as "SIGTERM".
  std::string Wait();
};

}  // namespace kivo
