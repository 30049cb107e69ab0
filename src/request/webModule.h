// Twebdm, the request-handling module: its route table, the Basic check, the dispatch to the
// services and the database components the services work with. A module serves one request at a
// time; the pool keeps up to 32 of them for the life of the process.
#pragma once

#include "database/connection.h"
#include "database/query.h"
#include "database/stored_proc.h"
#include "http/request.h"
#include "http/response.h"
#include "request/connect_log.h"
#include "request/route_table.h"
#include "request/service_registry.h"
#include "request/settings.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kivo {

// What every module shares with the others; read-only while the server runs.
struct ModuleEnvironment {
  const Settings* settings = nullptr;
  std::filesystem::path programFolder;
  const ServiceRegistry* registry = nullptr;
  // Told, without waiting for anyone, when a new module's connection could not be opened.
  std::function<void(std::string_view errorClass, std::string_view message)> connectionFailed;
};

// The database options every module's connection uses: the configured database and user, and
// with isKivoXE4 the UTF8 character set and a libfbclient.so found in the program folder.
db::ConnectionSettings ModuleConnectionSettings(const Settings& settings, const std::filesystem::path& programFolder);

class Twebdm {
 public:
  // Runs WebModuleCreate: a connection that cannot be opened is reported and left closed; its
  // next database operation tries again.
  explicit Twebdm(const ModuleEnvironment& environment);
  Twebdm(const Twebdm&) = delete;
  Twebdm& operator=(const Twebdm&) = delete;

  // Chooses the action and runs its handler.
  void HandleRequest(const http::Request& request, http::Response& response);

  const Settings& settings() const { return *environment_.settings; }
  const std::filesystem::path& ProgramFolder() const { return environment_.programFolder; }
  // Appends one entry to ConnectLog.txt; throws when it cannot.
  void WriteConnectLog(std::string_view text) const { log_.WriteConnectLog(text); }

  // The module's database components.
  db::Connection UniConnection;
  db::Query qrySQL;        // scratch query whose text the services replace
  db::StoredProc spNew_ID; // the id procedures

 private:
  void WebModuleCreate();
  bool IsAuthorized(std::string_view authorization) const;

  void WebModule1DefaultHandlerAction(const http::Request& request, http::Response& response);
  void webdmgettestAction(const http::Request& request, http::Response& response);
  void webdmorderinfoAction(const Route& action, const http::Request& request, http::Response& response);
  void webdmqpaypaymentAction(const http::Request& request, http::Response& response);
  void webdmcheckqpayResponseAction(const http::Request& request, http::Response& response);

  const ModuleEnvironment& environment_;
  ConnectLog log_;
};

}  // namespace kivo
