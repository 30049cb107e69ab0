// The whole server as the host starts and stops it: the HTTP listener, the module pool behind it
// and the environment the modules share.
#pragma once

#include "http/server.h"
#include "request/module_pool.h"
#include "request/service_registry.h"
#include "request/settings.h"
#include "request/webModule.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace kivo {

class RestServer {
 public:
  using ConnectionFailedFn = std::function<void(std::string_view errorClass, std::string_view message)>;

  // `settings` and `registry` must outlive the server. `connectionFailed` is told about each new
  // module whose connection could not be opened; it runs on a request's thread and must not wait.
  RestServer(const Settings& settings, std::filesystem::path programFolder, const ServiceRegistry& registry,
             ConnectionFailedFn connectionFailed);
  // Stops the server, then releases the modules and their connections.
  ~RestServer();

  // Listens on `port` (every IPv4 and IPv6 address); throws std::system_error with the operating
  // system's message when a binding fails, leaving the server stopped. Nothing when listening.
  void Start(std::uint16_t port);
  // Closes the listeners and the client connections and waits for running handlers; the modules
  // and their connections stay for the next start.
  void Stop();
  bool IsListening() const { return http_.IsListening(); }
  std::uint16_t Port() const { return http_.Port(); }

  const ModulePool& Modules() const { return pool_; }

 private:
  ModuleEnvironment environment_;
  ModulePool pool_;
  http::Server http_;
};

}  // namespace kivo
