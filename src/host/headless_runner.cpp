#include "host/headless_runner.h"

#include "host/command_line.h"
#include "host/port_setting.h"
#include "host/termination_signals.h"
#include "request/ini_file.h"
#include "request/rest_server.h"

#include <cstdio>
#include <exception>
#include <string>

namespace kivo {

namespace {

// One write per line, so that lines of several request threads never mix.
void PrintLine(std::FILE* stream, const std::string& line) {
  const std::string text = std::string(kProgramName) + ": " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

int RunHeadless(const Settings& settings, const std::filesystem::path& programFolder, const ServiceRegistry& registry) {
  // First, so that the server's threads inherit the blocked termination signals.
  TerminationSignals terminationSignals;

  std::uint16_t port = 0;
  try {
    port = CheckedPort(ReadPortSetting(IniFile::Load(programFolder / kConfigFileName)));
  } catch (const std::exception& error) {
    PrintLine(stderr, std::string(error.what()) + " ([Application] Port in Config.ini)");
    return 1;
  }

  {
    RestServer server(settings, programFolder, registry, [](std::string_view errorClass, std::string_view message) {
      PrintLine(stderr, "Application Error: " + std::string(errorClass) + ": " + std::string(message));
    });
    try {
      server.Start(port);
    } catch (const std::exception& error) {
      PrintLine(stderr, "cannot listen on port " + std::to_string(port) + ": " + error.what());
      return 1;
    }
    std::printf("%s listening on port %u\n", kProgramName, static_cast<unsigned>(server.Port()));
    std::fflush(stdout);

    const std::string request = terminationSignals.Wait().value_or("cancelled");
    std::printf("%s stopping (%s)\n", kProgramName, request.c_str());
    std::fflush(stdout);
    // Leaving the block stops the server (closing client connections and waiting for running
    // handlers), then releases the modules and their database connections.
  }
  std::printf("%s stopped\n", kProgramName);
  std::fflush(stdout);
  return 0;
}

}  // namespace kivo
