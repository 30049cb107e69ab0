// The real executable with its control window, run as a child process on the offscreen platform.
#include "support/child_process.h"
#include "support/http_client.h"
#include "support/loopback_port.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

namespace kivo::test {
namespace {

// Waits, at most twenty seconds, until the program listens on `port`.
bool ListensSoon(std::uint16_t port) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!AcceptsConnections(port)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A termination signal ends the window program as its "Гарах" does, even while the window shows a
// modal box: here the "Application Error" box of a module without a database.
TEST(WindowProgram, ATerminationSignalStopsTheServerAndEndsTheProgram) {
  for (const int signal : {SIGTERM, SIGINT}) {
    ScratchFolder home("window-program");
    const std::uint16_t port = UnusedLoopbackPort();
    home.Write("Config.ini", "[Application]\r\nPort=" + std::to_string(port) +
                                 "\r\n[Database]\r\nKivoVersion=KIVOF\r\nDataPath=" +
                                 (home.path() / "missing" / "none.fdb").string() + "\r\n");
    ChildProcess program(ProgramUnderTest(), {"--home", home.path().string()});
    ASSERT_TRUE(ListensSoon(port)) << program.Errors();
    EXPECT_EQ(Send(port, HttpRequest{}).status, 200);

    program.Signal(signal);
    EXPECT_EQ(program.WaitForExit(), 0) << program.Errors();
    EXPECT_FALSE(AcceptsConnections(port));
  }
}

}  // namespace
}  // namespace kivo::test
