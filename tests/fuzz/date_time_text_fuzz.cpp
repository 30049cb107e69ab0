// The reading of clients' date and time texts under regional settings chosen from the input.
//
// The first input bytes choose the short date format, the date and time separators and the year of
// "now"; the rest is the text.
//
// Rules checked:
//   - the result is a valid date and time of day, or the failure is std::runtime_error with exactly
//     "'<text>' is not a valid date and time";
//   - where the separators are plain (not empty, no digits), the result written back in the
//     settings' own form (fields in format order, four-digit year, time with milliseconds) reads
//     as the same moment.
#include "fuzz_check.h"

#include "common/date_time.h"
#include "common/text.h"
#include "request/date_time_text.h"
#include "request/settings.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using kivo::fuzz::Require;

constexpr std::array<std::string_view, 9> kFormats = {"yyyy/mm/dd", "dd/mm/yyyy", "mm/dd/yyyy", "d.M.yy",   "yyyy-MM-dd",
                                                      "dd-MMM-yy",  "",           "yyyy",       "M/d/yyyy"};
constexpr std::array<std::string_view, 7> kDateSeparators = {"/", "-", ".", " ", "", "//", "年"};
constexpr std::array<std::string_view, 5> kTimeSeparators = {":", ".", "", "h", " : "};

bool IsPlainSeparator(std::string_view separator) {
  return !separator.empty() && separator.find_first_of("0123456789") == std::string_view::npos;
}

std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0, '0') + text;
}

// The moment written with the fields in the order of the format's first d, m and y (year, month,
// day when one is missing).
std::string Write(const kivo::DateTime& v, const kivo::RegionalSettings& regional) {
  const std::string lower = kivo::ToLowerAscii(regional.shortDateFormat);
  std::array<std::pair<std::size_t, std::string>, 3> fields = {{{lower.find('y'), Digits(v.year, 4)},
                                                                 {lower.find('m'), Digits(v.month, 2)},
                                                                 {lower.find('d'), Digits(v.day, 2)}}};
  const bool ordered = fields[0].first != std::string::npos && fields[1].first != std::string::npos &&
                       fields[2].first != std::string::npos;
  if (ordered) std::sort(fields.begin(), fields.end());
  const std::string& t = regional.timeSeparator;
  return fields[0].second + regional.dateSeparator + fields[1].second + regional.dateSeparator + fields[2].second +
         " " + Digits(v.hour, 2) + t + Digits(v.minute, 2) + t + Digits(v.second, 2) + "." + Digits(v.millisecond, 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  kivo::RegionalSettings regional;
  regional.shortDateFormat = input.PickValueInArray(kFormats);
  regional.dateSeparator = input.PickValueInArray(kDateSeparators);
  regional.timeSeparator = input.PickValueInArray(kTimeSeparators);
  const kivo::DateTime now{input.ConsumeIntegralInRange(1, 9999), 6, 15, 12, 0, 0, 0};
  const std::string text = input.ConsumeRemainingBytesAsString();

  kivo::DateTime result;
  try {
    result = kivo::StrToDateTime(text, regional, now);
  } catch (const std::runtime_error& error) {
    // what() ends at a NUL; header values cannot hold one, but these bytes can.
    const std::string expected = "'" + text + "' is not a valid date and time";
    Require(expected.substr(0, expected.find('\0')) == error.what(), "the failure has another text", error.what());
    return 0;
  }
  Require(kivo::IsValidDate(result.year, result.month, result.day) &&
              kivo::IsValidTime(result.hour, result.minute, result.second, result.millisecond),
          "a text read as no valid date and time", text);

  if (IsPlainSeparator(regional.dateSeparator) && IsPlainSeparator(regional.timeSeparator)) {
    const std::string written = Write(result, regional);
    try {
      Require(kivo::StrToDateTime(written, regional, now) == result, "the moment written back reads otherwise",
              text + "\n" + written);
    } catch (const std::runtime_error& error) {
      Require(false, "the moment written back does not read", text + "\n" + written + "\n" + error.what());
    }
  }
  return 0;
}
