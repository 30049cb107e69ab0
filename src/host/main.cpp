// KivoRestServer: the command line and the start-up order of the program.
//
// Start-up, in this order: the settings of Config.ini (the program ends here when the Kivo
// edition is missing); the services the request-handling modules dispatch to; then either the
// control window, which starts the server as soon as it exists, or the headless runner.
#include "host/command_line.h"
#include "host/demo_database.h"
#include "host/headless_runner.h"
#include "host/memory_tuning.h"
#include "host/open_file_limit.h"
#include "host/secret_input.h"
#include "request/files.h"
#include "request/settings.h"
#include "request/sha256.h"
#include "services/service_registry.h"

#if KIVO_WITH_GUI
#include "host/window_program.h"
#endif

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr bool kWithWindow = KIVO_WITH_GUI;
constexpr int kUsageExitCode = 64;
constexpr int kFailureExitCode = 1;

void PrintError(const std::string& message) {
  const std::string line = std::string(kivo::kProgramName) + ": " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// --hash-password: the value of [Api] PasswordSha256 for a password read from standard input.
int PrintPasswordDigest() {
  const std::optional<std::string> password = kivo::ReadSecretLine("Password: ");
  if (!password || password->empty()) {
    PrintError("no password on standard input");
    return kFailureExitCode;
  }
  std::printf("%s\n", kivo::Sha256Hex(*password).c_str());
  return 0;
}

// The folder given with --home, made absolute, or the folder of the executable.
fs::path ProgramFolder(const kivo::CommandLine& line) {
  if (!line.home) return kivo::ExecutableFolder();
  const fs::path folder = fs::absolute(*line.home);
  std::error_code error;
  if (!fs::is_directory(folder, error))
    throw std::invalid_argument("--home: \"" + folder.string() + "\" is not a folder");
  return folder;
}

// A failure before the window or the server exists: a box in the window build, a line on
// standard error otherwise.
int StartupFailure(bool headless, int& argc, char** argv, const std::string& message) {
#if KIVO_WITH_GUI
  if (!headless) {
    kivo::ShowStartupError(argc, argv, message);
    return kFailureExitCode;
  }
#endif
  PrintError(message);
  return kFailureExitCode;
}

}  // namespace

int main(int argc, char** argv) {
  kivo::TuneMemoryAllocator();
  kivo::CommandLine line;
  try {
    line = kivo::ParseCommandLine(argc, argv);
  } catch (const std::invalid_argument& error) {
    PrintError(error.what());
    std::fputs(kivo::UsageText(kWithWindow).c_str(), stderr);
    return kUsageExitCode;
  }
  if (line.help) {
    std::fputs(kivo::UsageText(kWithWindow).c_str(), stdout);
    return 0;
  }
  if (line.version) {
    std::printf("%s %s\n", kivo::kProgramName, KIVO_VERSION);
    return 0;
  }
  if (line.hashPassword) return PrintPasswordDigest();

  // Without the window the headless mode is the only one.
  const bool headless = line.headless || !kWithWindow;

  fs::path folder;
  try {
    folder = ProgramFolder(line);
  } catch (const std::invalid_argument& error) {
    PrintError(error.what());
    return kUsageExitCode;
  } catch (const std::exception& error) {
    return StartupFailure(headless, argc, argv, error.what());
  }

  // 1. The settings, read once before any other thread exists.
  kivo::Settings settings;
  try {
    settings = kivo::LoadSettings(folder);
  } catch (const std::exception& error) {
    return StartupFailure(headless, argc, argv, error.what());
  }

  if (line.createDemoDatabase) {
    try {
      kivo::CreateDemoDatabase(settings, folder);
    } catch (const std::exception& error) {
      PrintError("cannot create the demo database: " + std::string(error.what()));
      return kFailureExitCode;
    }
    std::printf("%s: created the demo database %s\n", kivo::kProgramName, settings.dataPath.c_str());
    return 0;
  }

  if (kivo::IsEditionMissing(settings)) {
    // A service manager must see the failure; an operator at the desktop has read the warning.
    if (headless) {
      PrintError(std::string(kivo::kMissingEditionMessage));
      return kivo::kMissingEditionHeadlessExitCode;
    }
#if KIVO_WITH_GUI
    kivo::ShowStartupWarning(argc, argv, kivo::kMissingEditionTitle, kivo::kMissingEditionMessage);
#endif
    return 0;
  }

  // 2. The services every request-handling module dispatches to.
  const kivo::ServiceRegistry& registry = kivo::AllServices();

  // 3. The window, or the headless runner, which starts the server, with room for as many client
  // connections as the system allows.
  kivo::RaiseOpenFileLimit();
  if (headless) return kivo::RunHeadless(settings, folder, registry);
#if KIVO_WITH_GUI
  return kivo::RunControlWindow(argc, argv, settings, folder, registry);
#else
  return kFailureExitCode;
#endif
}
