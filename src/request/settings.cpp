/*
 * Fills Settings from Config.ini in the program folder, key by key, taking each field's default
 * when the key is absent. The regional keys and the body-size limit also fall back when their
 * values are present but empty or unusable.
 */
#include "request/settings.h"

#include "request/ini_file.h"

#include <charconv>

namespace kivo {

namespace {

std::string ReadNonEmpty(const IniFile& ini, std::string_view section, std::string_view key,
                         std::string_view defaultValue) {
  std::string value = ini.ReadString(section, key, defaultValue);
  // Falls back also when the key is present with an empty value.
  return value.empty() ? std::string(defaultValue) : value;
}

std::size_t ReadByteLimit(const IniFile& ini) {
  const std::string text = ini.ReadString("Application", "MaxBodyBytes", "");
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a decimal number of at least 1: "1048576" gives 1048576, while "1M",
  // "0", "-1" and an absent key give kDefaultMaxBodyBytes.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1) {
    return kDefaultMaxBodyBytes;
  }
  return value;
}

}  // namespace

Settings LoadSettings(const std::filesystem::path& programFolder) {
  const IniFile ini = IniFile::Load(programFolder / kConfigFileName);
  Settings settings;
  settings.dataPath = ini.ReadString("Database", "DataPath", "");
  settings.kivoVersion = ini.ReadString("Database", "KivoVersion", "");
  // Compared exactly, so "true" or "True" leaves isKivoXE4 false.
  settings.isKivoXE4 = ini.ReadString("Database", "isKivoXE4", "FALSE") == "TRUE";
  settings.userName = ini.ReadString("Database", "UserName", "sysdba");
  settings.password = ini.ReadString("Database", "Password", "");
  settings.user = ini.ReadString("Api", "User", "");
  settings.passwordSha256 = ini.ReadString("Api", "PasswordSha256", "");

  const RegionalSettings defaults;
  settings.regional.shortDateFormat = ReadNonEmpty(ini, "Regional", "ShortDateFormat", defaults.shortDateFormat);
  settings.regional.dateSeparator = ReadNonEmpty(ini, "Regional", "DateSeparator", defaults.dateSeparator);
  settings.regional.timeSeparator = ReadNonEmpty(ini, "Regional", "TimeSeparator", defaults.timeSeparator);
  settings.maxBodyBytes = ReadByteLimit(ini);
  return settings;
}

}  // namespace kivo
