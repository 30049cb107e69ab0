/*
 * Reads one line of standard input and hides it on a terminal. ReadSecretLine writes the prompt to
 * standard error and holds an EchoOff during the read; EchoOff turns echo off and restores the
 * saved settings when it goes out of scope.
 */
#include "host/secret_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace kivo {

namespace {

// Turns the terminal's echo off for its lifetime.
class EchoOff {
 public:
  EchoOff() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios saved_{};
  bool active_ = false;
};

}  // namespace

std::optional<std::string> ReadSecretLine(std::string_view prompt) {
  std::string line;
  bool read = false;
  if (isatty(STDIN_FILENO)) {
    std::fwrite(prompt.data(), 1, prompt.size(), stderr);
    std::fflush(stderr);
    {
      EchoOff echoOff;
      read = static_cast<bool>(std::getline(std::cin, line));
    }
    // The Enter key was not echoed, so the line ends here instead.
    std::fputs("\n", stderr);
  } else {
    read = static_cast<bool>(std::getline(std::cin, line));
  }
  // getline fails only when it extracted nothing, so a last line without a newline still counts.
  if (!read && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace kivo
