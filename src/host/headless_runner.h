// The program without a window, for servers and service managers: no Qt object is made and no
// display is needed.
#pragma once

#include <filesystem>

#include "request/service_registry.h"
#include "request/settings.h"

namespace kivo {

// Serves on [Application] Port of programFolder/Config.ini (read as the window reads it, but
// never written) until SIGTERM or SIGINT, then stops the server, waits for the running handlers
// and releases the modules and their connections. Prints "KivoRestServer listening on port N"
// on standard output once it listens; a module whose database connection failed, a port that is
// no port and a bind failure go to standard error. Returns the exit code: 0 after a termination
// request, 1 when the server could not start. Must run before any other thread exists.
int RunHeadless(const Settings& settings, const std::filesystem::path& programFolder, const ServiceRegistry& registry);

}  // namespace kivo
