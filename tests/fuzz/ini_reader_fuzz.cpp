// The INI reader and the in-place edit of one key, on arbitrary file content.
//
// The input gives a choice of section and key, a value to set, and the file content.
//
// Rules checked:
//   - reading never fails; values are UTF-8 of at most 2047 characters; HasKey agrees with
//     ReadString;
//   - a value with a line break is refused with std::invalid_argument; any other is set so that
//     reading the result gives it back as the reading rules make it (blanks around it and one
//     enclosing pair of quotes removed, invalid UTF-8 as U+FFFD, cut at 2047 characters);
//   - the edit keeps the byte-order mark, changes no other key's value, and setting the same value
//     again changes nothing.
#include "fuzz_check.h"

#include "common/text.h"
#include "request/ini_file.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using kivo::fuzz::Require;

// Reading never gives a line break, so this default tells a missing key.
constexpr std::string_view kAbsent = "\n";

using Name = std::pair<std::string, std::string>;  // section, key

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A name that a "[name]" or "name=" line holds unambiguously.
bool IsPlainName(std::string_view name) {
  return !name.empty() && TrimBlanks(name) == name && name.find_first_of("[]=;\r\n") == std::string_view::npos &&
         kivo::IsValidUtf8(name);
}

std::size_t Characters(std::string_view utf8) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < utf8.size(); ++count) kivo::DecodeUtf8(utf8, pos);
  return count;
}

// What reading gives back for a value written as it stands.
std::string AsRead(std::string_view written) {
  std::string_view value = TrimBlanks(written);
  if (value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
    value = value.substr(1, value.size() - 2);
  std::string text = kivo::ToValidUtf8(value);
  std::size_t pos = 0;
  for (std::size_t count = 0; pos < text.size() && count < kivo::kMaxIniValueLength; ++count)
    kivo::DecodeUtf8(text, pos);
  text.resize(pos);
  return text;
}

// Section and key names of the content's entries, found by a plain reading of UTF-8 lines.
std::vector<Name> NamesIn(std::string_view content) {
  std::vector<Name> names;
  std::string section;
  while (!content.empty() && names.size() < 16) {
    const std::size_t feed = content.find('\n');
    std::string_view line = TrimBlanks(content.substr(0, feed));
    content.remove_prefix(feed == std::string_view::npos ? content.size() : feed + 1);
    if (line.ends_with('\r')) line = TrimBlanks(line.substr(0, line.size() - 1));
    if (line.starts_with('[')) {
      section = std::string(TrimBlanks(line.substr(1, line.find(']') - 1)));
    } else if (const std::size_t equals = line.find('='); equals != std::string_view::npos) {
      const std::string_view key = TrimBlanks(line.substr(0, equals));
      if (IsPlainName(section) && IsPlainName(key)) names.emplace_back(section, key);
    }
  }
  return names;
}

void CheckReading(const kivo::IniFile& ini, const std::vector<Name>& names) {
  for (const auto& [section, key] : names) {
    const std::string value = ini.ReadString(section, key, kAbsent);
    Require(ini.HasKey(section, key) == (value != kAbsent), "HasKey disagrees with ReadString", key);
    Require(kivo::IsValidUtf8(value) && Characters(value) <= kivo::kMaxIniValueLength,
            "a value is not UTF-8 of at most 2047 characters", value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  static const std::vector<std::string> kSections = {"Database", "Api", "Application", "A", "Өгөгдөл"};
  static const std::vector<std::string> kKeys = {"DataPath", "Port", "User", "k", "Нэр", "two words"};
  const std::uint8_t choice = input.ConsumeIntegral<std::uint8_t>();
  const std::string value = input.ConsumeRandomLengthString(2100);
  const std::string content = input.ConsumeRemainingBytesAsString();

  const std::vector<Name> own = NamesIn(content);
  std::vector<Name> names = own;
  for (const std::string& section : kSections) {
    for (const std::string& key : kKeys) names.emplace_back(section, key);
  }
  const kivo::IniFile before = kivo::IniFile::Parse(content);
  CheckReading(before, names);

  // Half the time a name the content already has, so that its entry is edited in place.
  const Name& target = (choice & 1) && !own.empty() ? own[(choice >> 1) % own.size()] : names[own.size() + choice % 30];
  const auto& [section, key] = target;

  std::string after;
  try {
    after = kivo::SetIniString(content, section, key, value);
  } catch (const std::invalid_argument&) {
    Require(value.find_first_of("\r\n") != std::string::npos, "a value without a line break was refused", value);
    return 0;
  }
  Require(value.find_first_of("\r\n") == std::string::npos, "a value with a line break was written", value);

  for (const std::string_view mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
    if (content.starts_with(mark)) Require(after.starts_with(mark), "the byte-order mark was lost", after);
  }
  const kivo::IniFile edited = kivo::IniFile::Parse(after);
  CheckReading(edited, names);
  Require(edited.ReadString(section, key, kAbsent) == AsRead(value), "the value set does not read back",
          content + "\n--- after ---\n" + after);
  for (const auto& [otherSection, otherKey] : names) {
    if (kivo::EqualsIgnoreAsciiCase(otherSection, section) && kivo::EqualsIgnoreAsciiCase(otherKey, key)) continue;
    Require(edited.ReadString(otherSection, otherKey, kAbsent) == before.ReadString(otherSection, otherKey, kAbsent),
            "setting one key changed another", otherKey + "\n--- before ---\n" + content + "\n--- after ---\n" + after);
  }
  // The blanks after "=" belong to the line's layout and stay when a value is replaced, so a value
  // that begins with blanks adds its own each time.
  if (!value.starts_with(' ') && !value.starts_with('\t'))
    Require(kivo::SetIniString(after, section, key, value) == after, "setting the same value again changed the file",
            after);
  return 0;
}
