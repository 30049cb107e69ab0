// kivo_soak: the headless server under many clients over every route for a set time, with a
// Firebird server of its own that may be killed and restarted in the middle. Prints a summary and
// exits with 1 when any reply, stored row or memory figure is outside what is allowed, with 2 when
// the run itself could not be made, with 64 for a mistake on the command line.
#include "database/connection.h"
#include "process_sampler.h"
#include "request/sha256.h"
#include "route_mix.h"
#include "soak_database.h"
#include "soak_options.h"
#include "support/child_process.h"
#include "support/firebird_server.h"
#include "support/loopback_port.h"
#include "support/scratch_folder.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kivo::soak {

namespace {

// The API credentials the clients use; the server's configuration receives only the SHA-256 hex of
// the password.
constexpr std::string_view kApiUser = "soak";
constexpr std::string_view kApiPassword = "soak:Pass-7";
// Written both into the server's configuration and into the clients' settings, so that both use
// the same edition.
constexpr std::string_view kKivoVersion = "KIVOF";
// Descriptors the server may hold after the load beyond what it held idle: one database
// connection per module, and a few of the client library's own. A descriptor left behind per
// request would be thousands.
constexpr int kOpenFilesAllowance = 100;
// At most this many violation texts are printed; the printed count covers all of them.
constexpr std::size_t kViolationsShown = 25;
// Seconds of memory samples averaged at either end of the judged stretch.
constexpr double kMemoryStretch = 10;

// The server's whole INI configuration: its listening port, the database path and login, the
// edition, and the API user with the password's hash.
std::string Config(std::uint16_t port, const db::ConnectionSettings& database) {
  return "[Application]\nPort=" + std::to_string(port) + "\n[Database]\nDataPath=" + database.database +
         "\nKivoVersion=" + std::string(kKivoVersion) + "\nUserName=" + database.user + "\nPassword=" + database.password +
         "\n[Api]\nUser=" + std::string(kApiUser) + "\nPasswordSha256=" + Sha256Hex(kApiPassword) + "\n";
}

// Seconds from origin to now as a double, the unit in which every time of the run is kept.
double Since(Clock::time_point origin) { return Seconds(Clock::now() - origin).count(); }

// A stretch of the run, in seconds from the start of the load.
struct Window {
  double from = 0;
  double to = 0;
  // Open at both ends: with from 10 and to 15, a request from 9 to 10 does not overlap, but one
  // from 9 to 10.1 does.
  bool Overlaps(double start, double end) const { return start < to && end > from; }
};

// The Firebird server's outage as the clients met it: from the kill until the restart was done.
struct FaultTimes {
  // Stays -1 until the event has happened.
  double killed = -1;
  double restarted = -1;
  // Set by the fault thread when the kill or the restart throws; RunSoak then ends the run as a
  // setup failure.
  std::string error;
};

struct RouteFigures {
  // Counts per outcome, indexed by the Outcome's value; the table prints them as ok, busy, failed
  // and violation.
  std::array<long, 4> outcomes{};  // by Outcome
  // Durations of successful replies only, in milliseconds.
  std::vector<float> okMilliseconds;
};

// Takes the value at index fraction × size, clamped to the last element. Of 10 values, 0.5 gives
// index 5, and 0.99 gives 9.9, truncated to 9, the largest. nth_element reorders the vector in
// place, which is why it is taken by non-const reference. An empty set gives 0.
double Percentile(std::vector<float>& values, double fraction) {
  if (values.empty()) return 0;
  const std::size_t index =
      std::min(values.size() - 1, static_cast<std::size_t>(fraction * static_cast<double>(values.size())));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
  return values[index];
}

// Runs the soak in a fixed order. It makes the database before the server, because the
// configuration names it, and takes the idle sample before the load. After the load it takes a
// quiet sample and stops the server. It then judges replies, stored data, memory and descriptors,
// and prints the summary. Returns 0 or 1; setup failures throw.
int RunSoak(const SoakOptions& options) {
  std::printf("kivo_soak: %d clients for %.0f s (warm-up %.0f s), uploads of %d lines\n", options.clients,
              options.duration.count(), options.warmup.count(), options.uploadLines);
  std::printf("setting up a Firebird server of its own and the database...\n");
  std::fflush(stdout);
  test::PrivateFirebirdServer firebird;
  const db::ConnectionSettings database = firebird.Settings("soak.fdb");
  // The database holds every client's rows before the server is started.
  CreateSoakDatabase(database, options.clients);

  test::ScratchFolder home("soak");
  const std::uint16_t port = test::UnusedLoopbackPort();
  home.Write("Config.ini", Config(port, database));
  test::ChildProcess server(options.program, {"--headless", "--home", home.path().string()});
  // Blocks until the server says it is listening, so no client connects before it can answer.
  if (!server.WaitForOutput("listening on port"))
    throw std::runtime_error("the server did not start: " + server.Errors());
  const pid_t pid = server.Pid();
  // The baseline that the descriptor count after the load is judged against.
  const ProcessSample idle = SampleProcess(pid);

  MixSettings mix;
  mix.port = port;
  mix.user = kApiUser;
  mix.password = kApiPassword;
  mix.kivoVersion = kKivoVersion;
  mix.uploadLines = options.uploadLines;
  mix.replyTimeout = options.replyTimeout;
  std::vector<std::unique_ptr<SoakClient>> clients;
  // Clients are made before origin is set, so their setup is not part of the timed load.
  for (int i = 0; i < options.clients; ++i) clients.push_back(std::make_unique<SoakClient>(i, mix));

  std::printf("load on port %u, server pid %d...\n", static_cast<unsigned>(port), static_cast<int>(pid));
  std::fflush(stdout);
  // Time zero for every timestamp in the run: request times, memory samples, fault times and the
  // outage window.
  mix.origin = Clock::now();
  const Clock::time_point until = mix.origin + std::chrono::duration_cast<Clock::duration>(options.duration);
  // Samples the server process in the background, from origin until Stop.
  ProcessSampler sampler(pid, mix.origin);

  FaultTimes fault;
  std::thread faultThread;
  if (options.killAt) {
    // Captures by reference; fault is written only by this thread and read only after the thread
    // is joined.
    faultThread = std::thread([&] {
      try {
        // Option parsing requires the kill to come before the restart and the restart to fall
        // within the run.
        std::this_thread::sleep_until(mix.origin + std::chrono::duration_cast<Clock::duration>(*options.killAt));
        // From the moment of the signal: replies that met the kill may come before Kill returns.
        fault.killed = Since(mix.origin);
        firebird.Kill();
        std::this_thread::sleep_until(mix.origin + std::chrono::duration_cast<Clock::duration>(*options.restartAt));
        firebird.Restart();
        fault.restarted = Since(mix.origin);
      } catch (const std::exception& error) {
        fault.error = error.what();
      }
    });
  }
  std::vector<std::thread> threads;
  // One thread per client, each sending requests until the shared deadline.
  for (auto& client : clients) threads.emplace_back([&client, until] { client->Run(until); });
  for (std::thread& thread : threads) thread.join();
  // Taken when the last client ends, before waiting for the fault thread.
  const double loadEnd = Since(mix.origin);
  if (faultThread.joinable()) faultThread.join();
  // A fault that could not be made turns the run into a setup failure (exit code 2) instead of
  // being judged.
  if (!fault.error.empty()) throw std::runtime_error("the Firebird fault could not be made: " + fault.error);

  // A quiet moment, so that what the load left behind shows.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // Taken after the two quiet seconds, and compared with the idle sample for descriptors.
  const ProcessSample quiet = SampleProcess(pid);
  sampler.Stop();

  std::vector<std::string> violations;
  std::vector<std::string> samples;
  // A zero wait only looks: a code here means the server ended while the load was running.
  if (const std::optional<int> code = server.WaitForExit(std::chrono::milliseconds(0)))
    violations.push_back("the server process ended during the run with code " + std::to_string(*code));
  server.Signal(SIGTERM);
  // Any result other than code 0 is a violation; no code at all is reported as still running.
  if (const std::optional<int> code = server.WaitForExit(); code != 0)
    violations.push_back("the server did not stop cleanly on SIGTERM: " +
                         (code ? "code " + std::to_string(*code) : std::string("still running")));

  std::optional<Window> outage;
  // The outage runs from the kill to the restart plus the grace time; failure replies are still
  // excused during the grace time.
  if (options.killAt) outage = Window{fault.killed, fault.restarted + options.grace.count()};

  // Replies, route by route; a failure reply is allowed only while the database was away.
  std::array<RouteFigures, kRouteCount> routes;
  std::array<long, 4> duringOutage{}, afterOutage{};
  double lastFailureEnd = -1, firstSuccessAfterRestart = -1;
  std::vector<const ClientLedger*> ledgers;
  for (auto& client : clients) {
    const ClientLedger& ledger = client->Ledger();
    ledgers.push_back(&ledger);
    for (const RequestRecord& request : ledger.requests) {
      Outcome outcome = request.outcome;
      // Reason texts are stored once per ledger and referred to by index; kNoReason means there is
      // none.
      std::string reason = request.reason == kNoReason ? std::string() : ledger.reasons[request.reason];
      const bool inOutage = outage && outage->Overlaps(request.start, request.end);
      if (outcome == Outcome::ServiceError) {
        // Tracked over all failure replies, excused or not, for the summary's last-failure time.
        lastFailureEnd = std::max(lastFailureEnd, static_cast<double>(request.end));
        if (!inOutage) {
          // A failure reply is excused only while it overlaps the outage. Otherwise it becomes a
          // violation and is counted as one everywhere below.
          outcome = Outcome::Violation;
          reason = "a failure reply while the database was up: " + reason;
        }
      }
      if (outage) {
        // Requests that end before the kill fall into neither bucket. The after-outage bucket
        // counts only requests begun at or after restart plus grace.
        if (inOutage) ++duringOutage[static_cast<int>(outcome)];
        else if (request.start >= outage->to) ++afterOutage[static_cast<int>(outcome)];
        // Keeps the earliest end among successful database requests begun after the restart, which
        // shows how soon the server answered from the database again.
        if (outcome == Outcome::Ok && UsesDatabase(request.route) && request.start >= fault.restarted &&
            (firstSuccessAfterRestart < 0 || request.end < firstSuccessAfterRestart))
          firstSuccessAfterRestart = request.end;
      }
      RouteFigures& figures = routes[static_cast<int>(request.route)];
      ++figures.outcomes[static_cast<int>(outcome)];
      // start and end are in seconds, so multiplying by 1000 gives milliseconds.
      if (outcome == Outcome::Ok) figures.okMilliseconds.push_back((request.end - request.start) * 1000);
      if (outcome == Outcome::Violation) {
        violations.push_back(std::string(RouteName(request.route)) + " at " + std::to_string(request.start) +
                             " s: " + reason);
      }
    }
  }

  // Checked after the server has been told to stop, so the stored data is no longer changing.
  const DataFindings data = CheckStoredData(database, home.path(), ledgers);
  violations.insert(violations.end(), data.violations.begin(), data.violations.end());

  // Resident memory after the warm-up: the mean of the first stretch after it against the mean of
  // the last stretch of the load, so that one sample taken while large replies are in flight
  // decides nothing; the peak is shown beside them.
  const std::vector<ProcessSample> process = sampler.Samples();
  const double warmupEnd = options.warmup.count();
  // Mean resident size of the samples whose time falls within [from, to]; 0 when none do.
  const auto meanResident = [&process](double from, double to) {
    double sum = 0;
    int count = 0;
    for (const ProcessSample& sample : process)
      if (sample.at >= from && sample.at <= to) {
        sum += static_cast<double>(sample.residentKb);
        ++count;
      }
    return count ? sum / count : 0.0;
  };
  const double warm = meanResident(warmupEnd, warmupEnd + kMemoryStretch);
  const double last = meanResident(loadEnd - kMemoryStretch, loadEnd);
  ProcessSample peak;
  for (const ProcessSample& sample : process)
    if (sample.at >= warmupEnd && sample.at <= loadEnd && sample.residentKb > peak.residentKb) peak = sample;
  // With warm at 100000 kB and last at 112000 kB, growth is 12 %. If no sample fell in the first
  // stretch, warm is 0 and growth stays 0, so nothing is judged.
  const double growth = warm > 0 ? 100.0 * (last - warm) / warm : 0;
  const double peakGrowth = warm > 0 ? 100.0 * (static_cast<double>(peak.residentKb) - warm) / warm : 0;
  // A negative limit, set by --no-memory-check, turns this judgment off; the figures are still
  // printed.
  if (options.maxMemoryGrowthPercent >= 0 && growth >= options.maxMemoryGrowthPercent)
    violations.push_back("resident memory grew " + std::to_string(growth) + " % after the warm-up");
  // With 20 descriptors idle, 121 after the load is a violation and 120 is not.
  if (quiet.openFiles > idle.openFiles + kOpenFilesAllowance)
    violations.push_back("the server holds " + std::to_string(quiet.openFiles) + " descriptors after the load, " +
                         std::to_string(idle.openFiles) + " before it");

  long total = 0;
  std::printf("\n%-28s %9s %9s %9s %9s %9s %8s %8s %8s\n", "route", "requests", "ok", "busy", "failed", "violation",
              "p50 ms", "p99 ms", "max ms");
  std::array<long, 4> sums{};
  for (int r = 0; r < kRouteCount; ++r) {
    RouteFigures& figures = routes[r];
    long requests = 0;
    for (int o = 0; o < 4; ++o) {
      requests += figures.outcomes[o];
      sums[o] += figures.outcomes[o];
    }
    total += requests;
    // Both percentiles and the max below come from the same vector; nth_element's reordering does
    // not change which values it holds.
    const double p50 = Percentile(figures.okMilliseconds, 0.5), p99 = Percentile(figures.okMilliseconds, 0.99);
    const std::vector<float>& times = figures.okMilliseconds;
    const double max = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    std::printf("%-28s %9ld %9ld %9ld %9ld %9ld %8.1f %8.1f %8.1f\n", RouteName(static_cast<Route>(r)), requests,
                figures.outcomes[0], figures.outcomes[1], figures.outcomes[2], figures.outcomes[3], p50, p99, max);
  }
  std::printf("%-28s %9ld %9ld %9ld %9ld %9ld\n", "all", total, sums[0], sums[1], sums[2], sums[3]);
  // Counts every reply, busy ones included, over the time from origin to loadEnd.
  std::printf("throughput: %.0f requests/s over %.1f s (busy replies included)\n", total / loadEnd, loadEnd);

  std::printf("\nstock-takes: %d uploads sent, %d acknowledged and found whole, %d failed (%d of them stored whole), "
              "%d in the database with %lld lines; %d archive copies, %d of uploads that failed\n",
              data.uploadsSent, data.uploadsAcknowledged, data.uploadsFailed, data.uploadsFailedButStored,
              data.stocktakes, data.detailRows, data.archiveFiles, data.archivesWithoutStocktake);
  std::printf("ratings: %d lines compared with their last acknowledged rating; payments: %d states and %d status "
              "answers compared\n",
              data.ratingLinesCompared, data.paymentsCompared, data.statusAnswersCompared);
  std::printf("server process: idle %ld kB, %d threads, %d descriptors\n", idle.residentKb, idle.threads, idle.openFiles);
  std::printf("resident memory (mean of %.0f s): %.0f kB after the warm-up (%.0f s), %.0f kB at the end of the load; "
              "growth %.2f %%%s; peak %ld kB at %.0f s (%+.2f %%)\n",
              kMemoryStretch, warm, warmupEnd, last, growth, options.maxMemoryGrowthPercent >= 0 ? "" : " (not judged)",
              peak.residentKb, peak.at, peakGrowth);
  std::printf("after the load: %d threads, %d descriptors\n", quiet.threads, quiet.openFiles);
  if (outage) {
    std::printf("\nFirebird killed (SIGKILL) at %.2f s, running again at %.2f s: outage %.2f s; grace %.1f s\n",
                fault.killed, fault.restarted, fault.restarted - fault.killed, options.grace.count());
    std::printf("requests meeting the outage: %ld ok, %ld busy, %ld failure replies, %ld violations\n", duringOutage[0],
                duringOutage[1], duringOutage[2], duringOutage[3]);
    std::printf("requests begun after restart + grace: %ld ok, %ld busy, %ld failure replies, %ld violations\n",
                afterOutage[0], afterOutage[1], afterOutage[2], afterOutage[3]);
    std::printf("first database reply after the restart: %+.2f s; last failure reply ended %+.2f s from the restart\n",
                firstSuccessAfterRestart - fault.restarted, lastFailureEnd - fault.restarted);
  }

  if (!violations.empty()) {
    std::printf("\n%zu VIOLATIONS:\n", violations.size());
    for (std::size_t i = 0; i < std::min(violations.size(), kViolationsShown); ++i)
      std::printf("  %s\n", violations[i].c_str());
    // Shown only when the run fails, cut to its first 4000 characters.
    if (server.Errors().size()) std::printf("server's standard error:\n%s\n", server.Errors().substr(0, 4000).c_str());
    return 1;
  }
  std::printf("\nno violations\n");
  return 0;
}

}  // namespace

}  // namespace kivo::soak

// Exit codes are 64 for a bad command line, with the message and usage on stderr, and 0 for
// --help. Otherwise the code is RunSoak's 0 or 1, or 2 when setup throws.
int main(int argc, char** argv) {
  kivo::soak::SoakOptions options;
  try {
    options = kivo::soak::ParseSoakOptions(argc, argv);
    if (options.help) {
      std::fputs(kivo::soak::kSoakUsage.data(), stdout);
      return 0;
    }
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "kivo_soak: %s\n%s", error.what(), kivo::soak::kSoakUsage.data());
    return 64;
  }
  try {
    return kivo::soak::RunSoak(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kivo_soak: %s\n", error.what());
    return 2;
  }
}
