// The whole server with every service, for itemclass_bench.sh: a program folder with its
// Config.ini and a database of 50 item classes, served on a loopback port until interrupted.
// Credentials: user "bench", password "bench".
//
//   itemclass_server_bench --home DIR [--port N]   (default port 18090)
//   itemclass_server_bench --home DIR --service-loop SECONDS
//
// With --service-loop it serves nothing: it calls the item-class service itself, through one
// module, for that long, and prints "calls/s VALUE": the route without its HTTP part.
#include "itemclass_bench_database.h"

#include "request/rest_server.h"
#include "request/settings.h"
#include "request/sha256.h"
#include "services/service_registry.h"

#include "http/request.h"
#include "request/webModule.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void RunServiceLoop(const kivo::Settings& settings, const std::filesystem::path& home, double seconds) {
  const kivo::ModuleEnvironment environment{&settings, home, &kivo::AllServices(), nullptr};
  kivo::Twebdm module(environment);
  const kivo::ServiceFn service = kivo::AllServices().services.at("itemclass");
  const kivo::http::Request request("GET", "/api/itemclass", {}, "");
  std::string reply;
  service(module, request, reply);  // warm: connection, prepared statement
  std::uint64_t calls = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    reply.clear();
    service(module, request, reply);
    ++calls;
  }
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("reply bytes %zu\ncalls/s %.2f\n", reply.size(), static_cast<double>(calls) / elapsed);
}

}  // namespace

int main(int argc, char** argv) {
  int port = 18090;
  double loopSeconds = 0;
  std::filesystem::path home;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--home") == 0) home = argv[i + 1];
    else if (std::strcmp(argv[i], "--service-loop") == 0) loopSeconds = std::atof(argv[i + 1]);
  }
  if (home.empty()) {
    std::fprintf(stderr, "usage: itemclass_server_bench --home DIR [--port N]\n");
    return 64;
  }
  try {
    std::filesystem::create_directories(home);
    const std::filesystem::path database = std::filesystem::absolute(home) / "itemclass.fdb";
    if (!std::filesystem::exists(database)) {
      kivo::db::ConnectionSettings settings;
      settings.database = database.string();
      settings.user = "SYSDBA";
      settings.charset = "UTF8";
      kivo::bench::CreateItemClassDatabase(settings);
    }
    std::ofstream(home / kivo::kConfigFileName, std::ios::binary)
        << "[Application]\r\nPort=" << port << "\r\n"
        << "[Database]\r\nDataPath=" << database.string() << "\r\nKivoVersion=KIVOF\r\nisKivoXE4=FALSE\r\n"
        << "UserName=SYSDBA\r\n"
        << "[Api]\r\nUser=bench\r\nPasswordSha256=" << kivo::Sha256Hex("bench") << "\r\n";

    const kivo::Settings settings = kivo::LoadSettings(home);
    if (loopSeconds > 0) {
      RunServiceLoop(settings, home, loopSeconds);
      return 0;
    }
    kivo::RestServer server(settings, home, kivo::AllServices(), [](std::string_view errorClass, std::string_view message) {
      std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(errorClass.size()), errorClass.data(),
                   static_cast<int>(message.size()), message.data());
    });
    server.Start(static_cast<std::uint16_t>(port));
    std::printf("listening on port %u\n", server.Port());
    std::fflush(stdout);

    boost::asio::io_context context;
    boost::asio::signal_set signals(context, SIGINT, SIGTERM);
    signals.async_wait([](const boost::system::error_code&, int) {});
    context.run();
    server.Stop();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "itemclass_server_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
