/*
 * Creates a database for a test, either as a file in a fresh mkdtemp folder for the embedded
 * engine or under a unique name in the folder of the server named by the KIVO_TEST_FB_* variables,
 * and loads the schema when asked. Settings builds every connection from dataPath_, user_ and
 * password_. The destructor drops the database and removes the temporary folder, if there is one.
 */
#include "support/test_database.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#include "database/database_file.h"
#include "database/script_runner.h"

namespace kivo::test {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one both give an empty string.
  return value ? value : "";
}

std::string MakeTemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kivo-db-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  return pattern;
}

// A name no other test program (or earlier run) uses in the server's shared folder.
std::string UniqueFileName() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  // Process id, a per-process counter and a random number below one million keep names apart, e.g.
  // kivo-4242-0-123456.fdb.
  return "kivo-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(random() % 1000000) + ".fdb";
}

}  // namespace

bool RemoteServerConfigured() {
  return !Environment("KIVO_TEST_FB_SERVER").empty() && !Environment("KIVO_TEST_FB_DIR").empty();
}

std::string ServerName(DatabaseServer server) {
  return server == DatabaseServer::Remote ? "remote" : "embedded";
}

TestDatabase::TestDatabase(TestDatabaseOptions options) {
  if (options.server == DatabaseServer::Remote) {
    if (!RemoteServerConfigured())
      throw std::runtime_error("KIVO_TEST_FB_SERVER is not set: start scripts/firebird-server");
    // The data path has the form server:folder/file, the server part as the variable gives it.
    dataPath_ = Environment("KIVO_TEST_FB_SERVER") + ":" + Environment("KIVO_TEST_FB_DIR") + "/" +
                UniqueFileName();
    user_ = Environment("KIVO_TEST_FB_USER");
    password_ = Environment("KIVO_TEST_FB_PASSWORD");
    // An empty user falls back to SYSDBA; the password stays as given, possibly empty.
    if (user_.empty()) user_ = "SYSDBA";
  } else {
    // The embedded engine takes the user as given and checks no password.
    folder_ = MakeTemporaryFolder();
    dataPath_ = folder_ + "/kivo.fdb";
    user_ = "SYSDBA";
  }
  try {
    db::CreateDatabase(Settings(), db::DatabaseOptions{.forcedWrites = false});
    if (options.withSchema) {
      // The schema connection closes at the end of this block, so the constructor leaves no
      // attachment open.
      db::Connection connection(Settings());
      db::LoadSchema(connection, options.balance);
    }
  } catch (...) {
    // No destructor runs when the constructor throws, so the embedded folder is removed here; a
    // file already created on a server stays.
    if (!folder_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
    throw;
  }
}

TestDatabase::~TestDatabase() {
  try {
    db::DropDatabase(Settings());
  } catch (const std::exception&) {
    // Still attached somewhere: the folder below goes anyway; a server's file stays behind.
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

db::ConnectionSettings TestDatabase::Settings(std::string charset) const {
  db::ConnectionSettings settings;
  settings.database = dataPath_;
  settings.user = user_;
  settings.password = password_;
  settings.charset = std::move(charset);
  return settings;
}

void TestDatabase::Run(std::string_view script) const {
  // Each call opens and closes a connection of its own.
  db::Connection connection(Settings());
  db::RunSqlScript(connection, script);
}

}  // namespace kivo::test
