// The listening port: the "Port" key of section [Application] in Config.ini and the text of the
// window's port box.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "request/ini_file.h"

namespace kivo {

inline constexpr std::int32_t kDefaultPort = 8888;

// An integer as the settings file and the port box write one: an optional sign, then decimal
// digits, or hexadecimal digits after "$" or after "0x" (either case). Nothing when the text is
// anything else, "0x" and "$" alone included, or lies outside the 32-bit range.
std::optional<std::int32_t> ParseIntegerText(std::string_view text);

// [Application] Port of `ini`: the number it holds; 8888 when the key is absent, empty or not a
// number.
std::int32_t ReadPortSetting(const IniFile& ini);

// The port the window starts with: adds "Port=8888" to [Application] of programFolder/Config.ini
// when that key is absent (a present key is never rewritten, not even one that is not a number),
// then reads it. Throws std::system_error when the key has to be added and the file can't be
// written.
std::int32_t LoadPortSetting(const std::filesystem::path& programFolder);

// `number` as a listening port; throws std::out_of_range "Port N is outside the range 1 to
// 65535" for anything else.
std::uint16_t CheckedPort(std::int64_t number);

// The port typed into the port box. Throws std::invalid_argument "'TEXT' is not a valid integer
// value" when the text is not a number, and CheckedPort's error when it is no port.
std::uint16_t PortFromText(std::string_view text);

}  // namespace kivo
