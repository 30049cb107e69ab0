// A fresh empty folder under the system's temporary folder, removed with everything in it when
// the object goes away. Stands in for the program folder in tests that touch real files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kivo::test {

class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view purpose = "scratch");
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder();

  const std::filesystem::path& path() const { return path_; }

  // Writes `bytes` to the file `name` in the folder, replacing it, and returns its path.
  std::filesystem::path Write(std::string_view name, std::string_view bytes) const;
  // The bytes of the file `name` in the folder; fails the test when it cannot be read.
  std::string Read(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace kivo::test
