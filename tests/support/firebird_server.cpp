#include "support/firebird_server.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace kivo::test {
namespace {

std::string Script() {
  const char* source = std::getenv("KIVO_SOURCE_DIR");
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

std::string PrivateFirebirdServer::Command(const std::string& action) const {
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
