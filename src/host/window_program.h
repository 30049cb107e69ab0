// The program with its control window. Free of Qt types, so that main.cpp stays the same in a
// build without the window.
#pragma once

#include <filesystem>
#include <string_view>

#include "request/service_registry.h"
#include "request/settings.h"

namespace kivo {

// Creates the application and the control window (which starts the server), runs the message
// loop until the operator chooses "Гарах" in the tray menu, then stops the server and releases
// the modules and their connections. Returns the exit code.
int RunControlWindow(int& argc, char** argv, const Settings& settings, const std::filesystem::path& programFolder,
                     const ServiceRegistry& registry);

// One modal box before any window exists, returning once the operator has closed it: a warning
// box with the title given, or an error box titled with the program's name.
void ShowStartupWarning(int& argc, char** argv, std::string_view title, std::string_view text);
void ShowStartupError(int& argc, char** argv, std::string_view text);

}  // namespace kivo
