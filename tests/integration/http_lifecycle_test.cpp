// Starting and stopping the server: binding, failure to bind, stopping with requests under way.
#include "http/server.h"
#include "support/http_client.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

namespace kivo::http {
namespace {

using boost::asio::ip::tcp;
using test::HttpReply;

void Hello(const Request&, Response& response) { response.SetContent("hello"); }

HttpReply Get(std::uint16_t port) { return test::SendRaw(port, "GET / HTTP/1.1\r\n\r\n"); }

bool CanConnect(std::uint16_t port) {
  try {
    test::HttpConnection connection(port);
    return true;
  } catch (const boost::system::system_error&) {
    return false;
  }
}

bool HasIpv6() {
  boost::asio::io_context context;
  tcp::acceptor probe(context);
  boost::system::error_code error;
  probe.open(tcp::v6(), error);
  if (!error) probe.bind(tcp::endpoint(boost::asio::ip::address_v6::loopback(), 0), error);
  return !error;
}

TEST(HttpLifecycle, StartsStopsAndStartsAgainOnTheSamePort) {
  Server server(Hello);
  EXPECT_FALSE(server.IsListening());
  server.Start(0);
  const std::uint16_t port = server.Port();
  ASSERT_NE(port, 0);
  server.Start(0);  // already listening: nothing changes
  EXPECT_EQ(server.Port(), port);
  EXPECT_EQ(Get(port).body, "hello");

  server.Stop();
  EXPECT_FALSE(server.IsListening());
  EXPECT_EQ(server.Port(), 0);
  EXPECT_FALSE(CanConnect(port));
  server.Stop();

  server.Start(port);
  EXPECT_TRUE(server.IsListening());
  EXPECT_EQ(Get(port).body, "hello");
}

TEST(HttpLifecycle, ListensOnIpv6WhereTheSystemHasIt) {
  if (!HasIpv6()) GTEST_SKIP() << "no IPv6 on this machine";
  Server server(Hello);
  server.Start(0);
  test::HttpConnection connection(server.Port(), "::1");
  connection.Send("GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(connection.Receive().body, "hello");
}

TEST(HttpLifecycle, APortInUseFailsWithTheSystemMessageAndLeavesTheServerStopped) {
  Server first(Hello);
  first.Start(0);
  Server second(Hello);
  try {
    second.Start(first.Port());
    FAIL() << "the second server bound a port in use";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::address_in_use);
    EXPECT_STREQ(error.what(), std::generic_category().message(EADDRINUSE).c_str());
  }
  EXPECT_FALSE(second.IsListening());
  EXPECT_EQ(Get(first.Port()).body, "hello");
}

TEST(HttpLifecycle, AFailedBindClosesWhatTheAttemptHadBound) {
  if (!HasIpv6()) GTEST_SKIP() << "no IPv6 on this machine";
  // Hold the port on IPv6 only, so that the IPv4 socket binds and the IPv6 one fails.
  boost::asio::io_context context;
  tcp::acceptor blocker(context, tcp::v6());
  blocker.set_option(boost::asio::ip::v6_only(true));
  blocker.bind(tcp::endpoint(tcp::v6(), 0));
  blocker.listen();
  const std::uint16_t port = blocker.local_endpoint().port();

  Server server(Hello);
  EXPECT_THROW(server.Start(port), std::system_error);
  EXPECT_FALSE(server.IsListening());
  EXPECT_FALSE(CanConnect(port));
}

TEST(HttpLifecycle, StopClosesConnectionsAndWaitsForRunningHandlers) {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, released = false, finished = false;
  Server server([&](const Request&, Response& response) {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    response.SetContent("late");
    finished = true;
  });
  server.Start(0);
  const std::uint16_t port = server.Port();

  test::HttpConnection client(port);
  client.Send("GET /long HTTP/1.1\r\n\r\n");
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
  }
  auto stopped = std::async(std::launch::async, [&] { server.Stop(); });

  // The client sees its connection end without a reply while the handler still runs.
  const HttpReply reply = client.Receive(std::chrono::seconds(10));
  EXPECT_TRUE(reply.closed);
  EXPECT_EQ(reply.raw, "");
  EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(finished);
    released = true;
  }
  changed.notify_all();
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(finished);
  EXPECT_FALSE(server.IsListening());

  server.Start(port);
  EXPECT_EQ(Get(port).body, "late");
}

// Stopping while requests are read, handled and written (a reply too large for the socket buffer
// among them) must leave nothing behind that outlives the server's threads; the sanitizer builds
// see to the rest. Handlers run both ways: handed to another thread ("/slow") and on the thread
// that read the request, one of them ("/wait") handing that thread's lane on as it starts to wait.
TEST(HttpLifecycle, StopsAndStartsAgainWhileClientsKeepComing) {
  Server server(
      [](const Request& request, Response& response) {
        if (request.Path() == "/wait") WillWait();
        if (request.Path() == "/slow" || request.Path() == "/wait")
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        response.SetContent(std::string(request.Path() == "/big" ? 3'000'000 : 10, 'x'));
      },
      ServerOptions{}, [](const Request& request) { return request.Path() != "/slow"; });
  server.Start(0);
  const std::uint16_t port = server.Port();
  std::atomic<bool> done{false};
  std::vector<std::thread> clients;
  for (const char* target : {"/", "/slow", "/big", "/wait", "/", "/slow", "/big", "/wait"})
    clients.emplace_back([&, target] {
      while (!done) {
        try {
          test::SendRaw(port, "GET " + std::string(target) + " HTTP/1.1\r\n\r\n", std::chrono::seconds(2));
        } catch (const boost::system::system_error&) {
          // refused while stopped
        }
      }
    });
  for (int cycle = 0; cycle < 20; ++cycle) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.Stop();
    server.Start(port);
  }
  done = true;
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(Get(port).body, "xxxxxxxxxx");
}

}  // namespace
}  // namespace kivo::http
