/*
 * Turns text into the listening port. ParseIntegerText reads a signed decimal or hexadecimal
 * integer, with DigitValue checking each digit against the base. ReadPortSetting and
 * LoadPortSetting take the Port key of Config.ini through it, falling back to 8888. CheckedPort
 * narrows a number to 1 to 65535, and PortFromText chains the parsing and the check for typed
 * text.
 */
#include "host/port_setting.h"

#include "request/settings.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace kivo {

namespace {

// Maps a digit of either case to 0 to 15 and returns -1 for any other character or for a digit not
// below `base`, so 'a' is rejected in base 10.
int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

}  // namespace

std::optional<std::int32_t> ParseIntegerText(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.starts_with('$')) {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;

  // Accumulated as a magnitude so that the most negative 32-bit value still fits.
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                      : std::numeric_limits<std::int32_t>::max();
  std::int64_t magnitude = 0;
  for (const char c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
    // Checked after every digit, so the sum never nears the 64-bit range. For "-$80000000" the
    // magnitude 2147483648 equals the negative limit and comes back as -2147483648.
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int32_t ReadPortSetting(const IniFile& ini) {
  return ParseIntegerText(ini.ReadString("Application", "Port", "")).value_or(kDefaultPort);
}

std::int32_t LoadPortSetting(const std::filesystem::path& programFolder) {
  const std::filesystem::path config = programFolder / kConfigFileName;
  IniFile ini = IniFile::Load(config);
  if (!ini.HasKey("Application", "Port")) {
    WriteIniString(config, "Application", "Port", std::to_string(kDefaultPort));
    // Reads the file again, so the value returned is the one just written.
    ini = IniFile::Load(config);
  }
  return ReadPortSetting(ini);
}

std::uint16_t CheckedPort(std::int64_t number) {
  if (number < 1 || number > 65535)
    throw std::out_of_range("Port " + std::to_string(number) + " is outside the range 1 to 65535");
  return static_cast<std::uint16_t>(number);
}

std::uint16_t PortFromText(std::string_view text) {
  const std::optional<std::int32_t> number = ParseIntegerText(text);
  if (!number) throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
  return CheckedPort(*number);
}

}  // namespace kivo
