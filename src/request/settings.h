// The process settings, read once from Config.ini in the program folder before any other thread
// exists and only read afterwards.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kivo {

inline constexpr std::string_view kConfigFileName = "Config.ini";

// The host's regional conventions for dates and times sent by clients, from section [Regional].
struct RegionalSettings {
  std::string shortDateFormat = "yyyy/mm/dd";  // only the order of its letters d, m and y is used
  std::string dateSeparator = "/";
  std::string timeSeparator = ":";
};

inline constexpr std::size_t kDefaultMaxBodyBytes = 67108864;

struct Settings {
  std::string dataPath;     // [Database] DataPath: the database every connection opens
  std::string kivoVersion;  // [Database] KivoVersion: the Kivo edition, "KIVOF" or "KIVOX"
  bool isKivoXE4 = false;   // [Database] isKivoXE4 is exactly "TRUE"
  std::string userName = "sysdba";  // [Database] UserName
  std::string password;     // [Database] Password: never logged, shown or sent anywhere
  std::string user;         // [Api] User: the name Basic credentials must carry
  std::string passwordSha256;  // [Api] PasswordSha256: 64 lower-case hex digits
  RegionalSettings regional;
  std::size_t maxBodyBytes = kDefaultMaxBodyBytes;  // [Application] MaxBodyBytes
};

// Without an edition the program must not start: the window build shows this text in a modal
// dialog titled kMissingEditionTitle and exits with code 0; the headless build prints it to
// standard error and exits with kMissingEditionHeadlessExitCode.
inline constexpr std::string_view kMissingEditionMessage = "KivoVersion утгыг зааж өгөөгүй байна";
inline constexpr std::string_view kMissingEditionTitle = "Warning";
inline constexpr int kMissingEditionHeadlessExitCode = 78;

inline bool IsEditionMissing(const Settings& settings) { return settings.kivoVersion.empty(); }

// Reads programFolder/Config.ini; a missing file gives every default. Never ends the process:
// the caller checks IsEditionMissing. An existing file that cannot be read throws
// std::system_error. Regional keys that are empty, and a MaxBodyBytes that is not a decimal
// number of at least 1, take their defaults.
Settings LoadSettings(const std::filesystem::path& programFolder);

}  // namespace kivo
