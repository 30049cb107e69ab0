/*
 * Runs a program under posix_spawn with three pipes for its standard input, output and error,
 * writes the whole input at once and closes it, and makes the parent's read ends non-blocking.
 * Collect polls both read ends and drains whatever is there. WaitForOutput and WaitForExit call
 * Collect in short rounds until their condition holds or their deadline passes, and WaitForExit
 * also reaps the child and records its code. Once exitCode_ holds a code, Signal and the
 * destructor leave pid_ alone; without one, the destructor kills and reaps the child.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace kivo::test {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void ThrowSystemError(int error, const char* what) {
  throw std::system_error(error, std::generic_category(), what);
}

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int ends[2];
    // O_CLOEXEC keeps every pipe end out of the child; the dup2 actions put fresh copies on
    // descriptors 0, 1 and 2, which do not carry the flag, so only those survive exec.
    if (pipe2(ends, O_CLOEXEC) != 0) ThrowSystemError(errno, "pipe2");
    read = ends[0];
    write = ends[1];
  }
};

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Appends what `fd` holds without waiting; closes it at the end of the stream.
void Drain(int& fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
      into.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    // A read of 0 means every writer has closed its end; -1 with EAGAIN on the non-blocking pipe
    // only means nothing more for now, so the descriptor stays open.
    if (count == 0) CloseIfOpen(fd);
    return;
  }
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, std::vector<std::string> arguments,
                           std::string_view standardInput) {
  Pipe input, output, errors;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.read, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors.write, STDERR_FILENO);

  // argv[0] is the program path; the strings live in `texts` until posix_spawn returns, so the
  // char pointers stay valid for it.
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  const int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends at once, so reading output reaches end of stream when the
  // child exits instead of waiting on the parent's own write ends.
  close(input.read);
  close(output.write);
  close(errors.write);
  outputPipe_ = output.read;
  errorPipe_ = errors.read;
  if (error != 0) {
    close(input.write);
    CloseIfOpen(outputPipe_);
    CloseIfOpen(errorPipe_);
    pid_ = -1;
    ThrowSystemError(error, "posix_spawn");
  }
  // Small inputs only: the pipe takes them whole whatever the child does. A child that quits
  // before reading must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  while (written < standardInput.size()) {
    const ssize_t count = write(input.write, standardInput.data() + written, standardInput.size() - written);
    if (count < 0 && errno == EINTR) continue;
    // A write error (EPIPE when the child closed its input, SIGPIPE being ignored) or a zero count
    // ends the loop, and the rest of the input is dropped.
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
  close(input.write);
  // Non-blocking reads let Drain stop when a pipe is empty instead of blocking until the child
  // writes again.
  fcntl(outputPipe_, F_SETFL, O_NONBLOCK);
  fcntl(errorPipe_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  // Only a child not yet reaped is killed, since a reaped pid may already name another process;
  // waitpid blocks, retried on EINTR, so no zombie is left.
  if (pid_ > 0 && !exitCode_) {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  CloseIfOpen(outputPipe_);
  CloseIfOpen(errorPipe_);
}

void ChildProcess::Signal(int signal) const {
  // Same guard as the destructor: no signal once the child has been reaped.
  if (pid_ > 0 && !exitCode_) kill(pid_, signal);
}

void ChildProcess::Collect(std::chrono::milliseconds timeout) {
  pollfd fds[2];
  nfds_t count = 0;
  if (outputPipe_ >= 0) fds[count++] = {outputPipe_, POLLIN, 0};
  if (errorPipe_ >= 0) fds[count++] = {errorPipe_, POLLIN, 0};
  if (count == 0) return;
  // On a timeout or a poll error nothing is read.
  if (poll(fds, count, static_cast<int>(timeout.count())) <= 0) return;
  if (outputPipe_ >= 0) Drain(outputPipe_, output_);
  if (errorPipe_ >= 0) Drain(errorPipe_, errors_);
}

bool ChildProcess::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (output_.find(text) == std::string::npos) {
    // The text is looked for before the end of output is checked, so text in the last chunk read
    // still counts.
    if (outputPipe_ < 0 || Clock::now() >= deadline) return false;
    Collect(std::chrono::milliseconds(50));
  }
  return true;
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!exitCode_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A normal exit gives its status; a signal gives 128 plus its number, e.g. SIGKILL (9) gives
      // 137.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    // Draining while waiting keeps a child that writes a lot from blocking on a full pipe.
    Collect(std::chrono::milliseconds(20));
  }
  // The child is gone: what is left in the pipes arrives without waiting.
  while (outputPipe_ >= 0 || errorPipe_ >= 0) {
    const std::size_t before = output_.size() + errors_.size();
    Collect(std::chrono::milliseconds(200));
    // A round that adds no bytes ends the loop, even when a pipe has not reached end of stream.
    if (output_.size() + errors_.size() == before) break;
  }
  return exitCode_;
}

std::filesystem::path ProgramUnderTest() {
  const char* folder = std::getenv("KIVO_BINARY_DIR");
  // An empty value counts as unset.
  if (!folder || !*folder) throw std::runtime_error("KIVO_BINARY_DIR is not set: run the test through ctest");
  return std::filesystem::path(folder) / "bin" / "KivoRestServer";
}

}  // namespace kivo::test
