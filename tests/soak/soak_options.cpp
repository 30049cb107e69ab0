/*
 * Turns the soak's command line into SoakOptions. --no-memory-check and --help stand alone; every
 * other option takes the next argument, read as a number with a lower bound, except --program.
 * After the loop, the kill and restart times, the warm-up and the run length are checked against
 * each other. A missing program path is then filled in from the running executable's location.
 * Every mistake throws std::invalid_argument, which main turns into exit code 64.
 */
#include "soak_options.h"

#include <stdexcept>
#include <string_view>

namespace kivo::soak {

namespace {

// Accepts the text only if it parses whole as a double at or above least. "5x" stops after one
// character and is rejected, as is text stod cannot read, and "0.5" for --seconds is below its
// least of 1.
double Number(std::string_view option, const char* text, double least) {
  std::size_t used = 0;
  double value = 0;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || text[used] != '\0' || value < least)
    throw std::invalid_argument(std::string(option) + " takes a number of at least " + std::to_string(least));
  return value;
}

std::filesystem::path DefaultProgram() {
  std::error_code error;
  // /proc/self/exe is Linux's link to the running executable. For /opt/kivo/tests/kivo_soak the
  // result is /opt/kivo/bin/KivoRestServer; if the link cannot be read, the bare name is used.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "KivoRestServer";
  return self.parent_path().parent_path() / "bin" / "KivoRestServer";
}

}  // namespace

SoakOptions ParseSoakOptions(int argc, char** argv) {
  SoakOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--no-memory-check") {
      options.maxMemoryGrowthPercent = -1;
      continue;
    }
    if (option == "--help") {
      options.help = true;
      continue;
    }
    // Every remaining option needs a value, so a last argument without one ends here.
    if (i + 1 >= argc) throw std::invalid_argument("unknown option or missing value: " + std::string(option));
    const char* value = argv[++i];
    // Counts are read as doubles and truncated, so --clients 2.7 gives 2.
    if (option == "--clients") options.clients = static_cast<int>(Number(option, value, 1));
    else if (option == "--seconds") options.duration = Seconds(Number(option, value, 1));
    else if (option == "--warmup") options.warmup = Seconds(Number(option, value, 0));
    else if (option == "--upload-lines") options.uploadLines = static_cast<int>(Number(option, value, 1));
    else if (option == "--max-memory-growth") options.maxMemoryGrowthPercent = Number(option, value, 0);
    else if (option == "--kill-firebird-at") options.killAt = Seconds(Number(option, value, 0));
    else if (option == "--restart-firebird-at") options.restartAt = Seconds(Number(option, value, 0));
    else if (option == "--grace") options.grace = Seconds(Number(option, value, 0));
    else if (option == "--program") options.program = value;
    else throw std::invalid_argument("unknown option: " + std::string(option));
  }
  if (options.killAt.has_value() != options.restartAt.has_value())
    throw std::invalid_argument("--kill-firebird-at and --restart-firebird-at go together");
  // Both times are seconds from the start of the load. With --seconds 60, a kill at 20 and a
  // restart at 30 pass, but a restart at 60 does not.
  if (options.killAt && !(*options.killAt < *options.restartAt && *options.restartAt < options.duration))
    throw std::invalid_argument("the kill must come before the restart, and both within the run");
  if (options.warmup >= options.duration) throw std::invalid_argument("--warmup must be shorter than --seconds");
  // Filled in after the loop, so --program takes effect wherever it stands on the line.
  if (options.program.empty()) options.program = DefaultProgram();
  return options;
}

}  // namespace kivo::soak
