// The whole server for HTTP-level tests: a fresh test database, a program folder with its own
// Config.ini, the settings read from it, and the server listening on a free loopback port.
//
//   class ItemClassTest : public ::testing::Test {
//    protected:
//     static void SetUpTestSuite() { server = std::make_unique<kivo::test::TestServer>(); }
//     static void TearDownTestSuite() { server.reset(); }
//     static inline std::unique_ptr<kivo::test::TestServer> server;
//   };
//   ... auto reply = server->Get("/api/itemclass");
#pragma once

#include "request/rest_server.h"
#include "request/service_registry.h"
#include "request/settings.h"
#include "support/http_client.h"
#include "support/scratch_folder.h"
#include "support/test_database.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kivo::test {

// The API credentials every TestServer is configured with; the password has a colon on purpose.
inline constexpr std::string_view kApiUser = "mobile";
inline constexpr std::string_view kApiPassword = "pa:ss word";

struct TestServerOptions {
  std::string kivoVersion = "KIVOF";
  bool isKivoXE4 = false;
  TestDatabaseOptions database;  // the balance procedure follows kivoVersion and isKivoXE4
  // False: DataPath names a database that does not exist, so every connection fails.
  bool reachableDatabase = true;
  std::string apiUser = std::string(kApiUser);
  std::string apiPassword = std::string(kApiPassword);
  std::string extraConfig;  // further Config.ini lines, such as a [Regional] section
  const ServiceRegistry* registry = nullptr;  // default: every service of the API
};

class TestServer {
 public:
  explicit TestServer(TestServerOptions options = {});
  ~TestServer();

  std::uint16_t Port() const { return server_->Port(); }
  RestServer& Server() { return *server_; }
  const Settings& settings() const { return settings_; }
  const std::filesystem::path& ProgramFolder() const { return folder_.path(); }
  // The test database; null when reachableDatabase is false.
  TestDatabase* Database() const { return database_.get(); }

  // A connection of the test's own to the test database.
  db::ConnectionSettings DatabaseSettings() const;

  // The text of ConnectLog.txt, "" while there is none.
  std::string ConnectLogText() const;
  // The connection failures the server reported for new modules.
  std::vector<std::string> ConnectionFailures() const;

  // Requests carrying the API credentials, unless the request names its own Authorization.
  HttpReply Get(std::string target, HeaderList headers = {}) const;
  HttpReply Post(std::string target, std::string body, HeaderList headers = {}) const;
  HttpReply Send(HttpRequest request) const;
  // The same without adding credentials.
  HttpReply SendAnonymous(HttpRequest request) const;

 private:
  ScratchFolder folder_;
  std::unique_ptr<TestDatabase> database_;
  Settings settings_;
  std::string apiUser_;
  std::string apiPassword_;
  mutable std::mutex failuresLock_;
  std::vector<std::string> failures_;
  std::unique_ptr<RestServer> server_;
};

}  // namespace kivo::test
