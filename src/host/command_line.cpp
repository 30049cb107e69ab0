/*
 * Turns the program's arguments into a CommandLine and builds the help text. ParseCommandLine only
 * records what it sees, so the caller decides how flags combine. UsageText lists the options and
 * offers the windowed mode only for builds that have the window.
 */
#include "host/command_line.h"

#include <stdexcept>
#include <string_view>

namespace kivo {

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  // argv[0] is the program itself and is skipped. Options may come in any order. A repeated flag
  // has no further effect, and a repeated --home keeps the last folder.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--headless") {
      line.headless = true;
    } else if (argument == "--hash-password") {
      line.hashPassword = true;
    } else if (argument == "--create-demo-database") {
      line.createDemoDatabase = true;
    } else if (argument == "--version") {
      line.version = true;
    } else if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else if (argument == "--home") {
      if (i + 1 >= argc) throw std::invalid_argument("--home needs a folder");
      // The folder is the next argument whatever it looks like, so "--home --headless" takes
      // "--headless" as the folder.
      line.home = argv[++i];
    } else if (argument.starts_with("--home=")) {
      // 7 is the length of "--home=", so the folder is everything after the equals sign.
      line.home = std::string(argument.substr(7));
    } else {
      throw std::invalid_argument("unknown option " + std::string(argument));
    }
    // This is checked after every argument, which catches "--home=" with nothing after it and
    // --home followed by an empty argument.
    if (line.home && line.home->empty()) throw std::invalid_argument("--home needs a folder");
  }
  return line;
}

std::string UsageText(bool withWindow) {
  std::string text =
      "Usage: KivoRestServer [--headless] [--home DIR]\n"
      "       KivoRestServer --hash-password\n"
      "\n"
      "Opens the Kivo database to other programs through a JSON API over HTTP. The settings are\n"
      "read from Config.ini in the program folder, which also receives ConnectLog.txt and the\n"
      "received stock-take documents.\n"
      "\n";
  // A build without the window can only serve headless, so its text says that instead of offering
  // the window.
  text += withWindow
              ? "  (no option)             show the control window and serve from it\n"
                "  --headless              serve without a window until SIGTERM or SIGINT\n"
              : "  --headless              serve until SIGTERM or SIGINT (the only mode of this build)\n";
  text +=
      "  --home DIR              the program folder (default: the folder of the executable)\n"
      "  --hash-password         read a password from standard input and print its SHA-256\n"
      "                          digest, the value of [Api] PasswordSha256\n"
      "  --create-demo-database  create the database that [Database] DataPath names, with the\n"
      "                          tables the services use and sample data, then exit\n"
      "  --version               print the version and exit\n"
      "  --help                  print this text and exit\n";
  return text;
}

}  // namespace kivo
