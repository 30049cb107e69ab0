/*
 * Checks StrToDateTime against fixed regional settings and a fixed moment, kNow. That way, texts
 * without a year and two-digit years resolve the same on every run. Accepted texts cover date
 * order from the short format, 12-hour suffixes, optional seconds and milliseconds, and separators
 * between date and time. Every rejected text must fail with one message that quotes it.
 */
#include "request/date_time_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kivo {
namespace {

// Year 2025 fills in texts that give no year. Two-digit years are placed around 2025: 74 becomes
// 2074 and 75 becomes 1975.
const DateTime kNow{2025, 6, 15, 10, 0, 0, 0};

TEST(StrToDateTime, AcceptedTexts) {
  struct Case {
    RegionalSettings regional;
    std::string text;
    DateTime expected;
  };
  const RegionalSettings defaults;
  // The second and third fields are the date and time separators, as the cases show. That is why
  // monthFirst times read like 2.05.09.
  const RegionalSettings dayFirst{"dd.MM.yyyy", ".", ":"};
  const RegionalSettings monthFirst{"M/d/yy", "/", "."};
  // Milliseconds are a count, so ".5" is 5 ms, not 500. A time of 12 AM is midnight, and 12 PM
  // stays 12.
  const Case cases[] = {
      {defaults, "2023/04/25 14:05:09", {2023, 4, 25, 14, 5, 9, 0}},
      {defaults, "2023/4/25", {2023, 4, 25, 0, 0, 0, 0}},
      {defaults, "2023/04/25 14:05:09.123", {2023, 4, 25, 14, 5, 9, 123}},
      {defaults, "2023/04/25 14:05:09.5", {2023, 4, 25, 14, 5, 9, 5}},  // a count of milliseconds
      {defaults, "2023/04/25 2:05 PM", {2023, 4, 25, 14, 5, 0, 0}},
      {defaults, "2023/04/25 12:30pm", {2023, 4, 25, 12, 30, 0, 0}},
      {defaults, "2023/04/25 12:00 am", {2023, 4, 25, 0, 0, 0, 0}},
      {defaults, "2023/04/25 14", {2023, 4, 25, 14, 0, 0, 0}},
      {defaults, "2023/04/25T14:05", {2023, 4, 25, 14, 5, 0, 0}},
      {defaults, "2023/04/25 - 14:05", {2023, 4, 25, 14, 5, 0, 0}},
      {defaults, " 2024/02/29 ", {2024, 2, 29, 0, 0, 0, 0}},
      {defaults, "04/25", {2025, 4, 25, 0, 0, 0, 0}},  // month and day of the current year
      {defaults, "04/25 08:30", {2025, 4, 25, 8, 30, 0, 0}},
      {defaults, "74/1/2", {2074, 1, 2, 0, 0, 0, 0}},  // two-digit years within 50 years of now
      {defaults, "75/1/2", {1975, 1, 2, 0, 0, 0, 0}},
      {defaults, "0023/1/2", {23, 1, 2, 0, 0, 0, 0}},  // written with more digits: taken as it stands
      {dayFirst, "25.04.2023 14:05", {2023, 4, 25, 14, 5, 0, 0}},
      {dayFirst, "25.04", {2025, 4, 25, 0, 0, 0, 0}},
      {monthFirst, "4/25/2023 2.05.09 PM", {2023, 4, 25, 14, 5, 9, 0}},
      {monthFirst, "4/25/23 14.05.09.250", {2023, 4, 25, 14, 5, 9, 250}},
      {RegionalSettings{"short", "-", ":"}, "2023-04-25", {2023, 4, 25, 0, 0, 0, 0}},  // no letters: y, m, d
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StrToDateTime(c.text, c.regional, kNow), c.expected) << c.text;
  }
}

TEST(StrToDateTime, RejectedTexts) {
  // Out-of-range parts fail instead of rolling over. This covers month 13 or 0, 31 April, 29
  // February 2023, 24:00, minute and second 60, and a four-digit millisecond. 13 PM, 0 AM, a
  // dangling time separator and unknown trailing text fail too.
  const char* cases[] = {
      "",
      "2023-04-25",              // dashes are not this host's separator
      "2023",
      "abc 2023/04/25",
      "2023/13/01",
      "2023/00/10",
      "2023/02/29",
      "2023/04/31",
      "0000/01/01",
      "10000/01/01",
      "2023/04/25 24:00",
      "2023/04/25 23:60",
      "2023/04/25 23:59:60",
      "2023/04/25 23:59:59.1000",
      "2023/04/25 13:00 PM",
      "2023/04/25 0:30 AM",
      "2023/04/25 14:",
      "2023/04/25 14:05 Z",
      "2023/04/25 14:05:09 12",
      "2023/04/25 99999999999999",
      "25/04",                   // month 25
  };
  const RegionalSettings defaults;
  for (const char* text : cases) {
    try {
      StrToDateTime(text, defaults, kNow);
      ADD_FAILURE() << "accepted " << text;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), "'" + std::string(text) + "' is not a valid date and time");
    }
  }
}

}  // namespace
}  // namespace kivo
