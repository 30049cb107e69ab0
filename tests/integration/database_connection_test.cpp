// Opening connections: the client library, a database that is not there yet, and a server that
// restarts under an open connection.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "database/client_library.h"
#include "database/connection.h"
#include "database/database_file.h"
#include "database/error.h"
#include "database/query.h"
#include "database/transaction_scope.h"
#include "support/firebird_server.h"
#include "support/test_database.h"

namespace kivo::db {
namespace {

using test::DatabaseServer;

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

std::int64_t CountRows(Connection& connection) {
  Query query(connection, "select count(*) as N from RDB$DATABASE");
  query.Open();
  return query.AsInteger("N");
}

// The file the system's client library was loaded from.
std::string SystemClientLibraryFile() {
  void* library = dlopen(DefaultClientLibrary().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library) library = dlopen(DefaultClientLibrary().c_str(), RTLD_NOW);
  Dl_info info{};
  if (!library || !dladdr(dlsym(library, "fb_get_master_interface"), &info)) return "";
  return std::filesystem::canonical(info.dli_fname).string();
}

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kivo-lib-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

TEST(ClientLibraryTest, LoadsByPathOrFailsWithItsName) {
  test::TestDatabase database;
  TemporaryFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  // A copy of the client library in a program's folder, as an edition's own library would be.
  std::string system = SystemClientLibraryFile();
  ASSERT_FALSE(system.empty());
  std::string own = folder.Path() + "/libfbclient.so";
  std::filesystem::create_symlink(system, own);

  struct Case {
    std::string library;
    std::string error;  // empty: connects
  };
  const Case cases[] = {
      {"", ""},
      {own, ""},
      {folder.Path() + "/missing/libfbclient.so",
       "Cannot load client library: " + folder.Path() + "/missing/libfbclient.so"},
      {"libm.so.6", "Cannot load client library: libm.so.6"},  // loads, but no Firebird client
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    EXPECT_EQ(ErrorOf([&] { LoadClientLibrary(c.library); }), c.error);
    ConnectionSettings settings = database.Settings();
    settings.clientLibrary = c.library;
    Connection connection(settings);
    if (c.error.empty()) {
      EXPECT_EQ(CountRows(connection), 1);
      continue;
    }
    // Each operation tries again, and fails the same way, leaving the connection closed.
    EXPECT_EQ(ErrorOf([&] { connection.Open(); }), c.error);
    EXPECT_EQ(ErrorOf([&] { CountRows(connection); }), c.error);
    EXPECT_FALSE(connection.IsOpen());
  }
}

class ConnectionTest : public ::testing::TestWithParam<DatabaseServer> {
 protected:
  void SetUp() override {
    if (GetParam() == DatabaseServer::Remote && !test::RemoteServerConfigured())
      GTEST_SKIP() << "no loopback Firebird server (scripts/firebird-server)";
  }
};

TEST_P(ConnectionTest, ADatabaseThatIsMissingAtFirstIsOpenedOnALaterOperation) {
  // A database made and dropped again gives a name no file holds now.
  ConnectionSettings settings;
  {
    test::TestDatabase database(
        test::TestDatabaseOptions{.server = GetParam(), .withSchema = false});
    settings = database.Settings();
  }
  if (GetParam() == DatabaseServer::Embedded) {
    // The temporary folder went with the database: give the file a folder again.
    std::filesystem::create_directories(std::filesystem::path(settings.database).parent_path());
  }
  Connection connection(settings);
  std::string error = ErrorOf([&] { CountRows(connection); });
  EXPECT_NE(error.find("I/O error"), std::string::npos) << error;
  EXPECT_FALSE(connection.IsOpen());

  CreateDatabase(settings);
  EXPECT_EQ(CountRows(connection), 1);
  EXPECT_TRUE(connection.IsOpen());
  connection.Close();
  DropDatabase(settings);
  if (GetParam() == DatabaseServer::Embedded)
    std::filesystem::remove_all(std::filesystem::path(settings.database).parent_path());
}

INSTANTIATE_TEST_SUITE_P(Servers, ConnectionTest,
                         ::testing::Values(DatabaseServer::Embedded, DatabaseServer::Remote),
                         [](const auto& info) { return test::ServerName(info.param); });

// Restarting needs a server of the test's own; it is started only where the shared one runs.
class ServerRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::RemoteServerConfigured())
      GTEST_SKIP() << "no loopback Firebird server (scripts/firebird-server)";
    server = std::make_unique<test::PrivateFirebirdServer>();
    settings = server->Settings("restart.fdb");
    CreateDatabase(settings, DatabaseOptions{.forcedWrites = false});
  }

  void TearDown() override {
    if (!server) return;
    try {
      DropDatabase(settings);
    } catch (const Error&) {
      // The server's folder goes with it.
    }
  }

  std::unique_ptr<test::PrivateFirebirdServer> server;
  ConnectionSettings settings;
};

TEST_F(ServerRestartTest, TheOperationAfterTheBreakReconnects) {
  Connection connection(settings);
  EXPECT_EQ(CountRows(connection), 1);

  server->Restart();
  // The operation that meets the break fails with the database's message and closes the
  // connection...
  try {
    CountRows(connection);
    FAIL() << "the first operation after the restart succeeded";
  } catch (const Error& e) {
    EXPECT_TRUE(e.ConnectionLost()) << e.what();
    EXPECT_FALSE(std::string(e.what()).empty());
  }
  EXPECT_FALSE(connection.IsOpen());
  // ...and the next one connects again.
  EXPECT_EQ(CountRows(connection), 1);
  EXPECT_TRUE(connection.IsOpen());
}

TEST_F(ServerRestartTest, AScopeThatLostItsTransactionFailsUntilItEnds) {
  Connection connection(settings);
  {
    TransactionScope scope(connection);
    EXPECT_EQ(CountRows(connection), 1);
    server->Restart();
    std::string lost = ErrorOf([&] { CountRows(connection); });
    EXPECT_FALSE(lost.empty());
    // No silent reconnect in the middle of the transaction.
    EXPECT_EQ(ErrorOf([&] { CountRows(connection); }), lost);
    EXPECT_EQ(ErrorOf([&] { scope.Commit(); }), lost);
  }
  EXPECT_EQ(CountRows(connection), 1);
}

}  // namespace
}  // namespace kivo::db
