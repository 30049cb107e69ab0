// A fresh Kivo database for a test suite: created in a temporary folder (embedded engine) or on
// the loopback server of scripts/firebird-server, loaded with the schema, removed at the end.
//
//   class MyTest : public ::testing::Test {
//    protected:
//     static void SetUpTestSuite() { database = std::make_unique<kivo::test::TestDatabase>(); }
//     static void TearDownTestSuite() { database.reset(); }
//     static inline std::unique_ptr<kivo::test::TestDatabase> database;
//   };
//   ... kivo::db::Connection connection(database->Settings());
//
// Close every connection to it before the TestDatabase goes.
#pragma once

#include <string>
#include <string_view>

#include "database/connection.h"
#include "database/schema.h"

namespace kivo::test {

enum class DatabaseServer { Embedded, Remote };

struct TestDatabaseOptions {
  DatabaseServer server = DatabaseServer::Embedded;
  // The form of CALC_ITEMPRICEBAL to create.
  db::BalanceProcedure balance = db::BalanceProcedure::FourInputs;
  // False: an empty database.
  bool withSchema = true;
};

// Whether scripts/firebird-server's variables are set (KIVO_TEST_FB_SERVER and the rest). Remote
// tests call GTEST_SKIP() without them, so that ctest runs alone on a developer's machine.
bool RemoteServerConfigured();

// "embedded" or "remote", for naming parameterised tests.
std::string ServerName(DatabaseServer server);

class TestDatabase {
 public:
  explicit TestDatabase(TestDatabaseOptions options = {});
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // The database as Config.ini's DataPath would name it: a file path, or host/port:path.
  const std::string& DataPath() const { return dataPath_; }
  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }

  // Settings of a connection to this database with the character set `charset`.
  db::ConnectionSettings Settings(std::string charset = "UTF8") const;

  // Runs an isql-style script (rows a test needs, say) on a connection of its own.
  void Run(std::string_view script) const;

 private:
  std::string folder_;  // a temporary folder of the embedded database, removed at the end
  std::string dataPath_;
  std::string user_;
  std::string password_;
};

}  // namespace kivo::test
