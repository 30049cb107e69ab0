/*
 * Builds the server from three members constructed in order: the environment the modules share,
 * the module pool whose factory makes each Twebdm from that environment, and the HTTP server whose
 * handler leases one module per request. Shutdown runs the other way, stopping the listener before
 * the modules are released.
 */
#include "request/rest_server.h"

#include "request/route_table.h"

namespace kivo {

namespace {

http::ServerOptions OptionsFor(const Settings& settings) {
  http::ServerOptions options;
  options.maxBodyBytes = settings.maxBodyBytes;
  // The handler limit equals the pool's default limit, which pool_ uses, so both counts stay the
  // same.
  options.maxConcurrentHandlers = ModulePool::kMaxConnections;
  return options;
}

// The test action and the default page need neither the database nor anything else that waits.
bool AnswersAtOnce(const http::Request& request) {
  // Unmatched requests also get DefaultPage from ChooseRoute, so this is true for every path no
  // other route matches.
  const RouteHandler handler = ChooseRoute(request.Method(), request.Path()).handler;
  return handler == RouteHandler::GetTest || handler == RouteHandler::DefaultPage;
}

}  // namespace

RestServer::RestServer(const Settings& settings, std::filesystem::path programFolder, const ServiceRegistry& registry,
                       ConnectionFailedFn connectionFailed)
    : environment_{&settings, std::move(programFolder), &registry, std::move(connectionFailed)},
      pool_([this] { return std::make_unique<Twebdm>(environment_); }),
      http_(
          [this](const http::Request& request, http::Response& response) {
            // The lease puts the module back on the idle list when it leaves scope, even when
            // HandleRequest throws.
            ModulePool::Lease module = pool_.Acquire();
            module->HandleRequest(request, response);
          },
          OptionsFor(settings), AnswersAtOnce) {}

RestServer::~RestServer() {
  // Stopping first waits for running handlers, so no lease is held when ReleaseModules runs.
  http_.Stop();
  pool_.ReleaseModules();
}

void RestServer::Start(std::uint16_t port) { http_.Start(port); }

void RestServer::Stop() { http_.Stop(); }

}  // namespace kivo
