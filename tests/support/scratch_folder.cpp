/*
 * Makes a uniquely named folder under the system's temporary folder, removes it with its contents
 * on destruction, and writes and reads its files with gtest expectations, so a failing file
 * operation marks the test failed without stopping it.
 */
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

namespace kivo::test {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(std::string_view purpose) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (;;) {
    // The name joins purpose, a steady-clock tick count and a process-wide counter;
    // create_directory returns false when the name exists, and the next counter value is tried.
    path_ = fs::temp_directory_path() /
            ("kivo-" + std::string(purpose) + "-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    if (fs::create_directory(path_)) break;
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // Owner permissions are added back first, so a test that took them away still has its folder
  // removed; errors are ignored.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

fs::path ScratchFolder::Write(std::string_view name, std::string_view bytes) const {
  const fs::path file = path_ / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << "cannot write " << file;
  return file;
}

std::string ScratchFolder::Read(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << (path_ / name);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace kivo::test
