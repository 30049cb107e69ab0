// The soak driver's command line.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace kivo::soak {

using Seconds = std::chrono::duration<double>;

struct SoakOptions {
  int clients = 64;
  Seconds duration{120};
  // Resident memory is compared with what it was at the end of this first stretch of the run.
  Seconds warmup{30};
  int uploadLines = 1000;
  // Negative: memory growth is reported but not judged.
  double maxMemoryGrowthPercent = 5;
  // The Firebird server is killed with SIGKILL at killAt and started again at restartAt (seconds
  // from the start of the load); requests that begin `grace` after the restart must all succeed.
  std::optional<Seconds> killAt;
  std::optional<Seconds> restartAt;
  Seconds grace{3};
  Seconds replyTimeout{60};
  std::filesystem::path program;  // the headless server; default: ../bin/KivoRestServer beside this program
  bool help = false;
};

inline constexpr std::string_view kSoakUsage =
    "usage: kivo_soak [--clients N] [--seconds T] [--warmup W] [--upload-lines L]\n"
    "                 [--kill-firebird-at X --restart-firebird-at Y [--grace G]]\n"
    "                 [--max-memory-growth PERCENT | --no-memory-check] [--program PATH]\n"
    "defaults: 64 clients, 120 s, warm-up 30 s, 1000 lines, grace 3 s, growth below 5 %,\n"
    "          ../bin/KivoRestServer beside kivo_soak; times are seconds from the start of the load\n";

// Reads argv; throws std::invalid_argument with the reason for a mistake.
SoakOptions ParseSoakOptions(int argc, char** argv);

}  // namespace kivo::soak
