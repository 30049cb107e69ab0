/*
 * Drives scripts/firebird-server through the shell with a root folder made by mkdtemp, so each
 * object gets a server of its own. The constructor runs `start` and takes the connection details
 * from the `export NAME=value` lines it prints; Restart and the destructor run `restart` and
 * `stop` the same way. Kill sends SIGKILL to the pid the script left in the root folder. Settings
 * joins the exported address and folder into a database name.
 */
#include "support/firebird_server.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace kivo::test {
namespace {

std::string Script() {
  const char* source = std::getenv("KIVO_SOURCE_DIR");
  // Without KIVO_SOURCE_DIR, the root is two folders above this source file's folder,
  // tests/support.
  std::filesystem::path root = source ? std::filesystem::path(source)
                                      : std::filesystem::path(__FILE__).parent_path() / ".." / "..";
  return (root / "scripts" / "firebird-server").string();
}

// Runs `command` through the shell and returns what it printed; throws when it fails.
std::string RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::system_error(errno, std::generic_category(), "popen");
  std::string output;
  char buffer[4096];
  while (std::size_t length = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, length);
  int status = pclose(pipe);
  // pclose gives the shell's status; any non-zero status throws with the printed text, which holds
  // standard error too because Command appends 2>&1.
  if (status != 0) throw std::runtime_error("failed: " + command + "\n" + output);
  return output;
}

}  // namespace

PrivateFirebirdServer::PrivateFirebirdServer() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "kivo-fbserver-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  root_ = pattern;
  std::map<std::string, std::string> exports;
  try {
    // A line `export NAME=VALUE` stores VALUE under NAME, split at the first '=' and taken as
    // printed; lines of any other form are skipped.
    std::istringstream lines(RunCommand(Command("start")));
    for (std::string line; std::getline(lines, line);) {
      const std::string prefix = "export ";
      std::size_t equals = line.find('=');
      if (line.rfind(prefix, 0) != 0 || equals == std::string::npos) continue;
      exports[line.substr(prefix.size(), equals - prefix.size())] = line.substr(equals + 1);
    }
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    throw;
  }
  // A name the script did not print yields an empty string through the map's operator[].
  address_ = exports["KIVO_TEST_FB_SERVER"];
  folder_ = exports["KIVO_TEST_FB_DIR"];
  user_ = exports["KIVO_TEST_FB_USER"];
  password_ = exports["KIVO_TEST_FB_PASSWORD"];
}

PrivateFirebirdServer::~PrivateFirebirdServer() {
  try {
    RunCommand(Command("stop"));
  } catch (const std::exception&) {
    // Nothing more to do in a destructor; the folder goes anyway.
  }
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void PrivateFirebirdServer::Restart() { RunCommand(Command("restart")); }

namespace {

// Whether `pid` has ended: gone, or a zombie that nobody has reaped yet.
bool Ended(pid_t pid) {
  // Signal 0 only tests whether the process exists; a failure counts as ended.
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, state;
  // The third field of /proc/<pid>/stat is the state letter, and Z marks a zombie, which kill(pid,
  // 0) still finds.
  stat >> pidText >> name >> state;
  return state == "Z";
}

}  // namespace

void PrivateFirebirdServer::Kill() {
  pid_t pid = 0;
  // A missing or unreadable pid file leaves pid at 0, which the check below turns into an
  // exception.
  std::ifstream(root_ + "/firebird.pid") >> pid;
  std::error_code error;
  const std::filesystem::path executable =
      std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  // Checking the executable keeps a stale pid that now names another process from being killed.
  if (pid <= 0 || error || executable != "/usr/sbin/firebird")
    throw std::runtime_error("no Firebird server runs in " + root_);
  kill(pid, SIGKILL);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Ended(pid)) {
    if (std::chrono::steady_clock::now() >= deadline)
      throw std::runtime_error("the Firebird server " + std::to_string(pid) + " outlived SIGKILL");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string PrivateFirebirdServer::Command(const std::string& action) const {
  // The root and the script path are single-quoted for the shell; KIVO_FB_SERVER_PORT=auto leaves
  // the port to the script.
  return "KIVO_FB_SERVER_ROOT='" + root_ + "' KIVO_FB_SERVER_PORT=auto '" + Script() + "' " +
         action + " 2>&1";
}

db::ConnectionSettings PrivateFirebirdServer::Settings(const std::string& fileName) const {
  db::ConnectionSettings settings;
  settings.database = address_ + ":" + folder_ + "/" + fileName;
  settings.user = user_;
  settings.password = password_;
  settings.charset = "UTF8";
  return settings;
}

}  // namespace kivo::test
