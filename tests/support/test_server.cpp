/*
 * Builds a complete running server for HTTP-level tests and sends requests to it. The constructor
 * can create a test database, then writes a Config.ini into a scratch folder. That file points at
 * the database, or at a path under a folder that does not exist. The constructor reads settings
 * back from the file and starts a RestServer, whose failure callback collects messages under a
 * lock. Requests go through Send, which adds Basic credentials unless the caller gave an
 * Authorization header, and then through SendAnonymous to the server's port. Destruction stops the
 * server before dropping the database.
 */
#include "support/test_server.h"

#include "common/text.h"
#include "request/sha256.h"
#include "services/service_registry.h"

#include <fstream>
#include <sstream>

namespace kivo::test {

namespace {

// Header names are compared without regard to ASCII case, so a test's own "authorization" header
// also keeps the default credentials out.
bool HasAuthorization(const HeaderList& headers) {
  for (const auto& [name, value] : headers)
    if (EqualsIgnoreAsciiCase(name, "Authorization")) return true;
  return false;
}

}  // namespace

TestServer::TestServer(TestServerOptions options)
    : folder_("server"), apiUser_(options.apiUser), apiPassword_(options.apiPassword) {
  // The "missing" subfolder is never created, so this path names no database; it stays in effect
  // when reachableDatabase is false.
  std::string dataPath = (folder_.path() / "missing" / "no-such-database.fdb").string();
  if (options.reachableDatabase) {
    // The balance procedure is taken from the version flags before the database is built,
    // overwriting whatever the caller set in options.database.
    options.database.balance = db::BalanceProcedureFor(options.kivoVersion, options.isKivoXE4);
    database_ = std::make_unique<TestDatabase>(options.database);
    dataPath = database_->DataPath();
  }
  std::ostringstream config;
  config << "[Application]\r\nPort=0\r\n"
         << "[Database]\r\nDataPath=" << dataPath << "\r\nKivoVersion=" << options.kivoVersion
         << "\r\nisKivoXE4=" << (options.isKivoXE4 ? "TRUE" : "FALSE") << "\r\n";
  // UserName and Password are written only when a database exists, so an unreachable configuration
  // has neither line.
  if (database_) config << "UserName=" << database_->User() << "\r\nPassword=" << database_->Password() << "\r\n";
  // The API password is stored as its SHA-256 hex digest, and an empty password writes an empty
  // value rather than a digest. extraConfig follows the [Api] section, so keys meant for another
  // section need their own header first.
  config << "[Api]\r\nUser=" << options.apiUser << "\r\nPasswordSha256="
         << (options.apiPassword.empty() ? std::string() : Sha256Hex(options.apiPassword)) << "\r\n"
         << options.extraConfig;
  folder_.Write("Config.ini", config.str());
  settings_ = LoadSettings(folder_.path());

  const ServiceRegistry& registry = options.registry ? *options.registry : AllServices();
  server_ = std::make_unique<RestServer>(settings_, folder_.path(), registry,
                                         [this](std::string_view errorClass, std::string_view message) {
                                           std::lock_guard lock(failuresLock_);
                                           failures_.push_back(std::string(errorClass) + ": " + std::string(message));
                                         });
  server_->Start(0);
}

TestServer::~TestServer() {
  // Modules hold connections to the database, which must close before it is removed.
  server_.reset();
  database_.reset();
}

// Built from the same settings and folder the server's modules use, so the test reaches the same
// database they do.
db::ConnectionSettings TestServer::DatabaseSettings() const { return ModuleConnectionSettings(settings_, folder_.path()); }

std::string TestServer::ConnectLogText() const {
  std::ifstream in(folder_.path() / "ConnectLog.txt", std::ios::binary);
  std::ostringstream text;
  // When the file does not exist nothing is copied, and the result is empty text.
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> TestServer::ConnectionFailures() const {
  std::lock_guard lock(failuresLock_);
  // Returns a copy taken under the lock, so the caller can inspect it while the server keeps
  // appending.
  return failures_;
}

HttpReply TestServer::Get(std::string target, HeaderList headers) const {
  return Send(HttpRequest{"GET", std::move(target), std::move(headers), {}});
}

HttpReply TestServer::Post(std::string target, std::string body, HeaderList headers) const {
  return Send(HttpRequest{"POST", std::move(target), std::move(headers), std::move(body)});
}

HttpReply TestServer::Send(HttpRequest request) const {
  // The request is taken by value, so the added header never reaches the caller's object.
  if (!HasAuthorization(request.headers))
    request.headers.emplace_back("Authorization", BasicAuthorization(apiUser_, apiPassword_));
  return SendAnonymous(std::move(request));
}

HttpReply TestServer::SendAnonymous(HttpRequest request) const { return test::Send(Port(), request); }

}  // namespace kivo::test
