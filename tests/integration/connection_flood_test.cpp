// The real headless program serving normal requests while 1,000 connections sit idle and 100
// clients send their request a byte at a time: the waiting connections take no handler and no
// time from the requests that are ready.
#include "request/sha256.h"
#include "support/child_process.h"
#include "support/http_client.h"
#include "support/loopback_port.h"
#include "support/scratch_folder.h"
#include "support/test_database.h"

#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace kivo::test {
namespace {

using Clock = std::chrono::steady_clock;
using boost::asio::ip::tcp;

constexpr int kIdleConnections = 1000;
constexpr int kDripClients = 100;
constexpr std::chrono::milliseconds kDripInterval{300};
// Rounds of the normal requests, spaced so that the drip goes on all through them.
constexpr int kRounds = 20;
constexpr std::chrono::milliseconds kRoundPause{100};
// Far above what these requests take on a loaded machine, so that only a server that makes them
// wait for the idle connections fails.
constexpr double kBoundMilliseconds = 1000;

struct NormalRequest {
  const char* name;
  HttpRequest request;
  std::string expectedStart;  // of the body
};

std::vector<NormalRequest> NormalRequests() {
  std::string upload = R"({"stock_date":"2024-05-01 10:00:00","comment":"flood","detail":[)";
  for (int i = 0; i < 50; ++i)
    upload += std::string(i ? "," : "") + R"({"is_checked":true,"quantity":1,"item_ident":)" + std::to_string(i + 1) + "}";
  upload += "]}";
  return {
      {"/api/test", {"GET", "/api/test", {}, {}}, R"({"success":true})"},
      {"/api/itemclass", {"GET", "/api/itemclass", {}, {}}, R"({"success":true,"data":[)"},
      {"/api/vendors", {"GET", "/api/vendors", {}, {}}, R"({"success":true,"data":[)"},
      {"/api/qpay-check-response", {"GET", "/api/qpay-check-response?invoiceno=A1", {}, {}},
       R"({"success":true,"payment_status":"WAIT"})"},
      {"/api/mobile-itemcheck (50 lines)", {"POST", "/api/mobile-itemcheck", {}, upload},
       R"({"success":true,"data":{"success":true}})"},
  };
}

struct Timing {
  std::vector<double> milliseconds;
  double Median() {
    std::sort(milliseconds.begin(), milliseconds.end());
    return milliseconds[milliseconds.size() / 2];
  }
  double Max() const { return *std::max_element(milliseconds.begin(), milliseconds.end()); }
};

constexpr std::string_view kUser = "shop";
constexpr std::string_view kPassword = "pa:ss word";

// Sends each request once per round, one after another; every reply must be right.
std::vector<Timing> TimeRequests(std::uint16_t port, const std::vector<NormalRequest>& requests) {
  std::vector<Timing> timings(requests.size());
  for (int round = 0; round < kRounds; ++round) {
    std::this_thread::sleep_for(kRoundPause);
    for (std::size_t i = 0; i < requests.size(); ++i) {
      HttpRequest request = requests[i].request;
      request.headers.emplace_back("Authorization", BasicAuthorization(kUser, kPassword));
      const auto start = Clock::now();
      const HttpReply reply = Send(port, request);
      timings[i].milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      EXPECT_EQ(reply.status, 200) << requests[i].name;
      EXPECT_TRUE(reply.body.starts_with(requests[i].expectedStart)) << requests[i].name << ": " << reply.body;
    }
  }
  return timings;
}

int OpenDescriptors(pid_t pid) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    ++count;
  return count;
}

// Sends one more byte of each connection's request every kDripInterval, until stopped.
class Dripper {
 public:
  explicit Dripper(std::vector<std::unique_ptr<tcp::socket>>& sockets)
      : thread_([this, &sockets] {
          while (!stop_) {
            for (auto& socket : sockets) {
              boost::system::error_code error;
              if (boost::asio::write(*socket, boost::asio::buffer("d", 1), error) == 1) ++bytes_;
            }
            std::this_thread::sleep_for(kDripInterval);
          }
        }) {}
  ~Dripper() { Stop(); }
  // Ends the drip; returns the bytes sent.
  long Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> bytes_{0};
  std::thread thread_;
};

// The client ends of every connection.
bool EnoughDescriptors(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= wanted) return true;
  if (limit.rlim_max < wanted) return false;
  limit.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

TEST(ConnectionFlood, NormalRequestsAreServedAsUsualBesideIdleAndDrippingClients) {
  if (!EnoughDescriptors(2 * (kIdleConnections + kDripClients)))
    GTEST_SKIP() << "the open-file limit cannot be raised for " << kIdleConnections + kDripClients << " connections";
  TestDatabase database;
  ScratchFolder home("flood");
  const std::uint16_t port = UnusedLoopbackPort();
  home.Write("Config.ini", "[Application]\nPort=" + std::to_string(port) + "\n[Database]\nDataPath=" +
                               database.DataPath() + "\nKivoVersion=KIVOF\nUserName=SYSDBA\n[Api]\nUser=" +
                               std::string(kUser) + "\nPasswordSha256=" + Sha256Hex(kPassword) + "\n");
  // Started with 1024 open files allowed, as service managers and shells commonly start programs.
  ChildProcess server("/bin/sh",
                      {"-c", "ulimit -S -n 1024 && exec \"$0\" --headless --home \"$1\"", ProgramUnderTest().string(),
                       home.path().string()});
  ASSERT_TRUE(server.WaitForOutput("listening on port")) << server.Errors();
  const std::vector<NormalRequest> requests = NormalRequests();
  std::vector<Timing> alone = TimeRequests(port, requests);

  boost::asio::io_context context;
  const tcp::endpoint endpoint(boost::asio::ip::make_address("127.0.0.1"), port);
  const int descriptorsBefore = OpenDescriptors(server.Pid());
  std::vector<std::unique_ptr<tcp::socket>> idle, drip;
  for (int i = 0; i < kIdleConnections; ++i) {
    idle.push_back(std::make_unique<tcp::socket>(context));
    idle.back()->connect(endpoint);
  }
  for (int i = 0; i < kDripClients; ++i) {
    drip.push_back(std::make_unique<tcp::socket>(context));
    drip.back()->connect(endpoint);
    boost::asio::write(*drip.back(), boost::asio::buffer(std::string("GET /api/test HTTP/1.1\r\nX-Drip: ")));
  }
  Dripper dripper(drip);
  // Wait until the server has taken every connection in, or has stopped taking more.
  const int wanted = descriptorsBefore + kIdleConnections + kDripClients;
  for (const auto deadline = Clock::now() + std::chrono::seconds(5);
       OpenDescriptors(server.Pid()) < wanted && Clock::now() < deadline;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int held = OpenDescriptors(server.Pid()) - descriptorsBefore;
  ASSERT_GE(held, kIdleConnections + kDripClients) << "the server did not take every connection in";

  std::vector<Timing> loaded = TimeRequests(port, requests);
  const long dripped = dripper.Stop();

  std::printf("the server holds %d of %d connections (%d idle, %d sending a byte every %lld ms, %ld bytes in all)\n",
              held, kIdleConnections + kDripClients, kIdleConnections, kDripClients,
              static_cast<long long>(kDripInterval.count()), dripped);
  std::printf("%-34s %14s %14s %14s %14s\n", "request (ms)", "alone median", "alone max", "flood median", "flood max");
  for (std::size_t i = 0; i < requests.size(); ++i) {
    std::printf("%-34s %14.2f %14.2f %14.2f %14.2f\n", requests[i].name, alone[i].Median(), alone[i].Max(),
                loaded[i].Median(), loaded[i].Max());
    EXPECT_LT(loaded[i].Max(), kBoundMilliseconds) << requests[i].name;
  }

  // The waiting clients were neither answered nor dropped meanwhile: their time is not up.
  for (auto* group : {&idle, &drip})
    for (auto& socket : *group) {
      socket->non_blocking(true);
      char byte;
      boost::system::error_code error;
      socket->read_some(boost::asio::buffer(&byte, 1), error);
      ASSERT_EQ(error, boost::asio::error::would_block);
    }
  idle.clear();
  drip.clear();
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitForExit(), 0) << server.Errors();
}

}  // namespace
}  // namespace kivo::test
