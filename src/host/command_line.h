// The program's command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kivo {

inline constexpr const char* kProgramName = "KivoRestServer";

struct CommandLine {
  bool headless = false;            // --headless: no window, no Qt at all
  bool hashPassword = false;        // --hash-password: print the digest of a password read from stdin
  bool createDemoDatabase = false;  // --create-demo-database: build the database DataPath names
  bool version = false;             // --version
  bool help = false;                // --help
  std::optional<std::filesystem::path> home;  // --home DIR: the program folder
};

// Throws std::invalid_argument naming an option that is unknown or lacks its value.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The text --help prints; `withWindow` tells whether this build has the control window.
std::string UsageText(bool withWindow);

}  // namespace kivo
