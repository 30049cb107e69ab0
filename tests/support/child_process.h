// A program run as a child process for tests of the real executable: arguments in, standard input
// given up front, standard output and error collected. Every wait is bounded; the destructor kills
// a child that is still running and reaps it, so a failing test leaves no process behind.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::test {

inline constexpr std::chrono::milliseconds kProcessTimeout{20000};

class ChildProcess {
 public:
  // Starts `program` with `arguments`; `standardInput` is written to its standard input, which is
  // then closed. Throws std::system_error when the program can't be started.
  ChildProcess(const std::filesystem::path& program, std::vector<std::string> arguments,
               std::string_view standardInput = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Signal(int signal) const;
  // The child's process id, for looking at it in /proc.
  pid_t Pid() const { return pid_; }

  // Waits until standard output holds `text`; false when the output ended or the timeout passed
  // first.
  bool WaitForOutput(std::string_view text, std::chrono::milliseconds timeout = kProcessTimeout);
  // Waits for the child to end and returns its exit code (128 + the signal's number when a signal
  // ended it); nothing when it still runs after the timeout.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = kProcessTimeout);

  // What the child wrote so far (all of it once WaitForExit has returned a code).
  const std::string& Output() const { return output_; }
  const std::string& Errors() const { return errors_; }

 private:
  // Reads whatever the pipes hold, waiting at most `timeout` for the first bytes.
  void Collect(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  int outputPipe_ = -1;
  int errorPipe_ = -1;
  std::string output_;
  std::string errors_;
};

// The executable under test: ${KIVO_BINARY_DIR}/bin/KivoRestServer.
std::filesystem::path ProgramUnderTest();

}  // namespace kivo::test
