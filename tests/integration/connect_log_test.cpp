/*
 * Checks ConnectLog and CreateEmptyFile against a scratch folder. Each WriteConnectLog call adds
 * its text and a CR LF to ConnectLog.txt in the folder it was given, and the first call creates
 * the file. Writers using separate objects on many threads must not mix their entries, and
 * failures surface as std::system_error naming the file. SplitCrLf turns the file back into
 * entries so that they can be compared.
 */
#include "request/connect_log.h"

#include "request/files.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace kivo {
namespace {

namespace fs = std::filesystem;

// Splits text into the lines ended by CR LF; any text after the last CR LF fails the test instead
// of being returned.
std::vector<std::string> SplitCrLf(std::string_view content) {
  std::vector<std::string> lines;
  for (std::size_t end; (end = content.find("\r\n")) != content.npos; content.remove_prefix(end + 2)) {
    lines.emplace_back(content.substr(0, end));
  }
  EXPECT_TRUE(content.empty()) << "text after the last CR LF: " << content;
  return lines;
}

TEST(ConnectLog, FirstEntryCreatesTheFileAndLaterOnesAppend) {
  test::ScratchFolder folder("log");
  ConnectLog(folder.path()).WriteConnectLog("Алдаа: first");
  EXPECT_EQ(folder.Read("ConnectLog.txt"), "Алдаа: first\r\n");
  ConnectLog(folder.path()).WriteConnectLog("second");
  ConnectLog(folder.path()).WriteConnectLog("line 1\r\nline 2\r\nline 3");
  // An ill-formed byte sequence is expected to reach the file replaced, while the '(' after it is
  // kept.
  ConnectLog(folder.path()).WriteConnectLog("bad \xC3\x28 byte");
  EXPECT_EQ(folder.Read("ConnectLog.txt"),
            "Алдаа: first\r\nsecond\r\nline 1\r\nline 2\r\nline 3\r\nbad \xEF\xBF\xBD( byte\r\n");
}

TEST(ConnectLog, ConcurrentEntriesStayWhole) {
  test::ScratchFolder folder("log");
  constexpr int kThreads = 32;
  std::vector<std::string> entries;
  for (int i = 0; i < kThreads; ++i) {
    // Every entry has its own length (20000 + i) and a letter chosen by i, so a cut or mixed entry
    // cannot equal any expected one.
    entries.push_back("entry " + std::to_string(i) + " " + std::string(20000 + i, static_cast<char>('a' + i % 26)));
  }
  // The latch holds every thread until all 32 have arrived, so the writes overlap as much as
  // possible.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      const ConnectLog log(folder.path());  // each writer its own object: the lock is process-wide
      start.arrive_and_wait();
      log.WriteConnectLog(entries[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();

  // The order of the threads is not fixed, so both sides are sorted; equality shows each entry
  // arrived whole on its own line and none was lost.
  std::vector<std::string> lines = SplitCrLf(folder.Read("ConnectLog.txt"));
  std::sort(lines.begin(), lines.end());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(lines, entries);
}

TEST(ConnectLog, FailuresNameTheFileAndTheReason) {
  test::ScratchFolder folder("log");
  // The entry's folder is a plain file, so opening the log must fail with the system's reason.
  const fs::path notAFolder = folder.Write("plain", "x");
  try {
    ConnectLog(notAFolder).WriteConnectLog("lost");
    ADD_FAILURE() << "wrote below a plain file";
  } catch (const std::system_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot open file \"" + (notAFolder / "ConnectLog.txt").string() + "\": Not a directory");
  }
  fs::create_directory(folder.path() / "locked");
  fs::create_directory(folder.path() / "locked" / "ConnectLog.txt");  // a folder in the file's place
  EXPECT_THROW(ConnectLog(folder.path() / "locked").WriteConnectLog("lost"), std::system_error);
}

TEST(CreateEmptyFile, ReplacesAnyContentAndReportsFailures) {
  test::ScratchFolder folder("log");
  const fs::path file = folder.Write("ConnectLog.txt", "old content");
  CreateEmptyFile(file);
  EXPECT_EQ(fs::file_size(file), 0u);
  CreateEmptyFile(folder.path() / "new.txt");
  EXPECT_TRUE(fs::exists(folder.path() / "new.txt"));
  // A missing parent folder is not created; the call throws.
  EXPECT_THROW(CreateEmptyFile(folder.path() / "missing" / "x.txt"), std::system_error);
}

}  // namespace
}  // namespace kivo
