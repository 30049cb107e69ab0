// INI files as the settings of this system are kept: "[Section]" lines and "name=value" entries.
//
// Reading rules: section and key names compare without regard to ASCII letter case; the first
// entry of a name in its section counts (a section written twice is read as one); blanks (space,
// tab) around a name and a value are removed, and then one pair of matching single or double
// quotes enclosing the whole value; a value is cut at 2047 characters; lines that are neither a
// section nor an entry, entries before the first section and lines starting with ";" are ignored.
// Files are UTF-8, with or without a byte-order mark, or UTF-16 with a byte-order mark (either byte
// order); values are returned as UTF-8, invalid sequences replaced by U+FFFD.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kivo {

inline constexpr std::size_t kMaxIniValueLength = 2047;

class IniFile {
 public:
  // A missing file reads as a file without entries; a file that exists but cannot be read throws
  // std::system_error.
  static IniFile Load(const std::filesystem::path& path);
  // The same rules applied to file content held in memory (any of the encodings above).
  static IniFile Parse(std::string_view bytes);

  // The value of the key, or `defaultValue` when the section has no such key. Either is cut at
  // kMaxIniValueLength characters.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  bool HasKey(std::string_view section, std::string_view key) const;

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  const Entry* Find(std::string_view section, std::string_view key) const;

  std::vector<Section> sections_;
};

// Sets one key, keeping every other byte of the file as it was: the value of the entry that
// reading would find is replaced in place; a missing key is added after the last entry of its
// section, a missing section at the end of the file, a missing file is created (UTF-8, no mark).
// The file keeps its encoding and byte-order mark, and new lines take its line ending. The file
// is replaced as a whole, so a failure leaves the old content. Throws std::invalid_argument when
// a name or the value holds a line break, and std::system_error when the file cannot be written.
void WriteIniString(const std::filesystem::path& path, std::string_view section, std::string_view key,
                    std::string_view value);

// The edit of WriteIniString on file content held in memory: returns the new content.
std::string SetIniString(std::string_view bytes, std::string_view section, std::string_view key,
                         std::string_view value);

}  // namespace kivo
