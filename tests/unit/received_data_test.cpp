// The received-data archive of the stock-take upload, on real files, and the date text rewrite.
#include "services/stocktake_upload.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kivo {
namespace {

namespace fs = std::filesystem;

// The date of the day folder comes from this value, so 25 April 2023 gives the folder name
// 20230425; the time fields play no part in any path.
const DateTime kDay{2023, 4, 25, 14, 5, 9, 0};

TEST(SaveReceivedData, WritesTheTextAndCrLfIntoTheDayFolder) {
  test::ScratchFolder program("archive");
  // The last argument numbers the file, so 512 gives jsonData_512.json. The returned path lets the
  // caller report where the data went.
  const fs::path written = SaveReceivedData(program.path(), kDay, "{\r\n}", 512);
  EXPECT_EQ(written, program.path() / "receivedDatas" / "20230425" / "jsonData_512.json");
  // CRLF is appended after the text, but CRLFs already inside the text are kept as they are.
  EXPECT_EQ(program.Read("receivedDatas/20230425/jsonData_512.json"), "{\r\n}\r\n");

  // A file of the same name is replaced.
  SaveReceivedData(program.path(), kDay, "{}", 512);
  EXPECT_EQ(program.Read("receivedDatas/20230425/jsonData_512.json"), "{}\r\n");
}

// Eight threads write at once into a day folder that does not exist yet. Each has to cope when
// another thread creates the folder first, instead of failing.
TEST(SaveReceivedData, ConcurrentUploadsShareTheNewDayFolder) {
  test::ScratchFolder program("archive");
  constexpr int kThreads = 8;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value, so each thread keeps its own index even though the loop goes on
    // changing i.
    threads.emplace_back([&, i] {
      try {
        SaveReceivedData(program.path(), kDay, "{}", 1000 + i);
      } catch (const std::exception& error) {
        // Every thread writes only its own slot, so no lock is needed, and join makes the results
        // visible before they are checked.
        failures[i] = error.what();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(failures[i], "");
    EXPECT_TRUE(fs::exists(program.path() / "receivedDatas" / "20230425" / ("jsonData_" + std::to_string(1000 + i) + ".json")));
  }
}

TEST(SaveReceivedData, NamesTheFileItCannotCreate) {
  test::ScratchFolder program("archive");
  // A plain file stands where the receivedDatas folder should be, so the folder cannot be created.
  program.Write("receivedDatas", "a file where the folder should be");
  const fs::path file = program.path() / "receivedDatas" / "20230425" / "jsonData_7.json";
  try {
    SaveReceivedData(program.path(), kDay, "{}", 7);
    ADD_FAILURE() << "written";
  } catch (const std::runtime_error& error) {
    // The message has to name the full target file, not the folder that blocked it, and it is
    // followed by the reason.
    EXPECT_TRUE(std::string(error.what()).starts_with("Cannot create file \"" + file.string() + "\". ")) << error.what();
  }
}

TEST(RewriteStockDate, RemovesZeroFractionsThenTurnsDashesIntoSlashes) {
  struct Case {
    std::string text;
    std::string rewritten;
  };
  // Every ".000" is removed wherever it occurs, before dashes become slashes. The fourth case
  // shows this: ".0001" loses ".000" and leaves "301". Likewise ".000.000-" leaves "-", which then
  // becomes "/".
  const Case cases[] = {
      {"2023-04-25 10:20:30.000", "2023/04/25 10:20:30"},
      {"2023-04-25T10:20:30.000", "2023/04/25T10:20:30"},
      {"2023-04-25 10:20:30.500", "2023/04/25 10:20:30.500"},
      {"2023-04-25 10:20:30.0001", "2023/04/25 10:20:301"},
      {".000.000-", "/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RewriteStockDate(c.text), c.rewritten) << c.text;
}

}  // namespace
}  // namespace kivo
