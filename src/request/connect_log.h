// ConnectLog.txt in the program folder: plain diagnostic lines without timestamp or level,
// appended for as long as the program is installed and never shortened, rotated or deleted.
#pragma once

#include <filesystem>
#include <string_view>

namespace kivo {

inline constexpr std::string_view kConnectLogFileName = "ConnectLog.txt";

class ConnectLog {
 public:
  explicit ConnectLog(std::filesystem::path programFolder);

  // Appends `text` and CR LF as one entry, creating the file when it is missing. One process-wide
  // lock, shared by every ConnectLog, keeps entries whole and one after another; a text with line
  // breaks of its own takes several lines. Invalid UTF-8 is written as U+FFFD. Throws
  // std::system_error naming the file and the system's reason; nothing is written then.
  void WriteConnectLog(std::string_view text) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kivo
