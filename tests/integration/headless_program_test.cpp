// The real executable in --headless mode, run as a child process with a program folder of its own.
#include "request/sha256.h"
#include "support/child_process.h"
#include "support/http_client.h"
#include "support/loopback_port.h"
#include "support/scratch_folder.h"
#include "support/test_database.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace kivo::test {
namespace {

// The password holds a colon and a space, so the 200 replies below depend on the server splitting
// Basic credentials at the first colon only and keeping the rest of the password as it is.
constexpr std::string_view kUser = "shop";
constexpr std::string_view kPassword = "pa:ss word";
// Goes into the configuration only so that the failed-connection test can check that this value
// never shows up on either output stream of the child.
constexpr std::string_view kDatabasePassword = "db-Secret-4711";

// Builds Config.ini text with CRLF line ends. An empty kivoVersion leaves the KivoVersion key out
// altogether, which is how the missing-edition test makes the configuration incomplete. The API
// password is stored only as its SHA-256 hex digest, the same form that --hash-password prints.
std::string Config(std::string_view port, std::string_view dataPath, std::string_view kivoVersion = "KIVOF") {
  std::string config = "[Application]\r\nPort=" + std::string(port) + "\r\n[Database]\r\nDataPath=" +
                       std::string(dataPath) + "\r\nUserName=SYSDBA\r\nPassword=" + std::string(kDatabasePassword) +
                       "\r\n";
  if (!kivoVersion.empty()) config += "KivoVersion=" + std::string(kivoVersion) + "\r\n";
  config += "[Api]\r\nUser=" + std::string(kUser) + "\r\nPasswordSha256=" + Sha256Hex(kPassword) + "\r\n";
  return config;
}

// Each child gets its own home folder, so it reads only the Config.ini that its test wrote there.
ChildProcess StartHeadless(const ScratchFolder& home) {
  return ChildProcess(ProgramUnderTest(), {"--headless", "--home", home.path().string()});
}

HttpReply GetTest(std::uint16_t port) {
  return Send(port, HttpRequest{"GET", "/api/test", {{"Authorization", BasicAuthorization(kUser, kPassword)}}, {}});
}

// The parameter is the signal number to send; the instantiation below runs the test once for
// SIGTERM and once for SIGINT.
class HeadlessTermination : public ::testing::TestWithParam<int> {};

// The whole life of the service: it serves, and a termination request stops it cleanly while a
// client is still sending its request.
TEST_P(HeadlessTermination, ServesThenStopsOnTheSignalAndExitsZero) {
  TestDatabase database;
  ScratchFolder home("headless");
  // The port is chosen before the child starts and reaches it only through the configuration,
  // which is how the test knows where to connect.
  const std::uint16_t port = UnusedLoopbackPort();
  home.Write("Config.ini", Config(std::to_string(port), database.DataPath()));

  ChildProcess server = StartHeadless(home);
  // Connecting before the listening line appears could be refused while the child is still
  // starting. On a timeout, the child's error stream explains why.
  ASSERT_TRUE(server.WaitForOutput("listening on port " + std::to_string(port))) << server.Errors();

  const HttpReply reply = GetTest(port);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"success":true})");

  // A request whose header block has not ended yet when the signal comes.
  HttpConnection inFlight(port);
  // Only the request line and one header are sent, without the blank line that ends the header
  // block, so the server is still reading this request when the signal arrives.
  ASSERT_TRUE(inFlight.Send("GET /api/test HTTP/1.1\r\nHost: localhost\r\n"));
  server.Signal(GetParam());

  // An exit code of zero shows that the signal leads to an orderly stop rather than the default
  // termination by that signal.
  EXPECT_EQ(server.WaitForExit(), 0) << server.Errors();
  // The half-sent request gets no reply: the connection ends and no status is read.
  const HttpReply cut = inFlight.Receive();
  EXPECT_TRUE(cut.closed);
  EXPECT_EQ(cut.status, 0);
  EXPECT_FALSE(AcceptsConnections(port));
  EXPECT_NE(server.Output().find("stopped"), std::string::npos) << server.Output();
  // The module connected to the database: nothing to report.
  EXPECT_EQ(server.Errors(), "");
}

// Names each instance after its signal, so a failure reports SIGTERM or SIGINT instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Signals, HeadlessTermination, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGTERM ? "SIGTERM" : "SIGINT";
                         });

TEST(Headless, AFailedDatabaseConnectionGoesToStandardErrorWithoutThePassword) {
  ScratchFolder home("headless");
  const std::uint16_t port = UnusedLoopbackPort();
  // The data path points into a folder that does not exist in the scratch home, so the database
  // connection has to fail.
  home.Write("Config.ini", Config(std::to_string(port), (home.path() / "missing" / "none.fdb").string()));

  ChildProcess server = StartHeadless(home);
  // Startup still reaches the listening line even though the database cannot be opened.
  ASSERT_TRUE(server.WaitForOutput("listening on port")) << server.Errors();
  // The module is made and reported without holding up the request.
  EXPECT_EQ(GetTest(port).body, R"({"success":true})");
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitForExit(), 0);

  // The failure is reported on standard error with this prefix. The password is then checked to be
  // absent from both streams.
  EXPECT_NE(server.Errors().find("Application Error: EDatabaseError: "), std::string::npos) << server.Errors();
  EXPECT_EQ(server.Errors().find(kDatabasePassword), std::string::npos);
  EXPECT_EQ(server.Output().find(kDatabasePassword), std::string::npos);
}

TEST(Headless, MissingEditionExits78WithoutListening) {
  ScratchFolder home("headless");
  const std::uint16_t port = UnusedLoopbackPort();
  // The empty edition drops the KivoVersion key. The child must then exit 78 before binding, so
  // nothing is listening and the port refuses connections.
  home.Write("Config.ini", Config(std::to_string(port), "/nowhere/kivo.fdb", ""));

  ChildProcess server = StartHeadless(home);
  EXPECT_EQ(server.WaitForExit(), 78);
  EXPECT_NE(server.Errors().find("KivoVersion утгыг зааж өгөөгүй байна"), std::string::npos) << server.Errors();
  EXPECT_EQ(server.Output().find("listening"), std::string::npos);
  EXPECT_FALSE(AcceptsConnections(port));
}

TEST(Headless, APortItCannotListenOnEndsItWithTheReason) {
  // A port held by a listener of the test's own, on the loopback address.
  boost::asio::io_context context;
  // Binding to port 0 lets the system choose a free port. The final false turns off address reuse,
  // so the child's attempt on the same port meets EADDRINUSE. The acceptor also starts listening
  // on construction.
  boost::asio::ip::tcp::acceptor holder(
      context, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0), false);
  const std::string busy = std::to_string(holder.local_endpoint().port());

  struct Case {
    std::string port;
    std::string reason;
  };
  // The busy port must fail with the system's own message for EADDRINUSE. Ports 0 and 70000 must
  // be refused by the range check before any bind, even though 0 would otherwise let the system
  // pick a port.
  const Case cases[] = {
      {busy, "cannot listen on port " + busy + ": " + std::generic_category().message(EADDRINUSE)},
      {"0", "Port 0 is outside the range 1 to 65535"},
      {"70000", "Port 70000 is outside the range 1 to 65535"},
  };
  for (const Case& c : cases) {
    ScratchFolder home("headless");
    home.Write("Config.ini", Config(c.port, "/nowhere/kivo.fdb"));
    ChildProcess server = StartHeadless(home);
    // An empty optional means the child did not exit; the ASSERT then ends the whole test rather
    // than only this case.
    const std::optional<int> code = server.WaitForExit();
    ASSERT_TRUE(code.has_value()) << c.port;
    EXPECT_NE(*code, 0) << c.port;
    EXPECT_NE(server.Errors().find(c.reason), std::string::npos) << server.Errors();
    EXPECT_EQ(server.Output().find("listening"), std::string::npos) << c.port;
  }
}

TEST(HashPassword, PrintsTheDigestOfOneLineOfStandardInput) {
  struct Case {
    std::string input;
    std::string password;
  };
  // A trailing LF or CRLF is stripped, input without a line end is taken whole, only the first
  // line counts, and non-ASCII text is hashed as its UTF-8 bytes.
  const Case cases[] = {
      {"pa:ss word\n", "pa:ss word"},
      {"pa:ss word\r\n", "pa:ss word"},
      {"no line end", "no line end"},
      {"first\nsecond\n", "first"},
      {"Нууц үг\n", "Нууц үг"},
  };
  for (const Case& c : cases) {
    ChildProcess program(ProgramUnderTest(), {"--hash-password"}, c.input);
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_EQ(program.Output(), Sha256Hex(c.password) + "\n") << c.input;
  }
  // Empty input and an empty first line both exit 1 and print no digest.
  for (const std::string input : {"", "\n"}) {
    ChildProcess program(ProgramUnderTest(), {"--hash-password"}, input);
    EXPECT_EQ(program.WaitForExit(), 1);
    EXPECT_EQ(program.Output(), "");
  }
}

TEST(CommandLine, MistakesEndWithTheUsageExitCode) {
  // A misspelled option, --home without its value, and a home folder that does not exist must each
  // exit 64 and write something to standard error.
  const std::vector<std::vector<std::string>> mistakes = {
      {"--headles"},
      {"--home"},
      {"--headless", "--home", "/no/such/folder"},
  };
  for (const auto& arguments : mistakes) {
    ChildProcess program(ProgramUnderTest(), arguments);
    EXPECT_EQ(program.WaitForExit(), 64) << arguments.front();
    EXPECT_NE(program.Errors(), "");
  }
}

}  // namespace
}  // namespace kivo::test
