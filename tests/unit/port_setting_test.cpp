/*
 * Tests how the server port is read and checked. ParseIntegerText reads strict integer text,
 * LoadPortSetting reads the Port key of the [Application] section in Config.ini, and PortFromText
 * turns text into a port number or fails with a readable message. The LoadPortSetting cases use a
 * scratch folder, so the file's content before and after the read can be compared exactly.
 */
#include "host/port_setting.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kivo {
namespace {

TEST(ParseIntegerText, ReadsDecimalAndBothHexadecimalForms) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> number;
  };
  // Blanks at either end are refused, as is hex without 0x, 0X or $. A value outside the 32-bit
  // signed range gives nullopt, not a wrapped number.
  const Case cases[] = {
      {"8888", 8888},         {"0x1F90", 8080},       {"0X1f90", 8080},   {"$1F90", 8080},
      {"-12", -12},           {"+7", 7},              {"007", 7},         {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},               {"2147483648", std::nullopt},
      {"0x", std::nullopt},   {"$", std::nullopt},    {"", std::nullopt}, {"abc", std::nullopt},
      {"12a", std::nullopt},  {" 8080", std::nullopt}, {"8080 ", std::nullopt}, {"0x1G", std::nullopt},
      {"1F90", std::nullopt}, {"-", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseIntegerText(c.text), c.number) << '"' << c.text << '"';
}

// FormCreate's read: the port it shows and what Config.ini holds afterwards.
TEST(LoadPortSetting, AddsAMissingKeyAndNeverRewritesAPresentOne) {
  struct Case {
    const char* config;
    std::int32_t port;
    const char* configAfter;
  };
  // An unreadable or empty Port falls back to 8888, and the file is left as it was. Section and
  // key names match without regard to case. A missing key is added at the end of an existing
  // [Application] section, before the next section; if the section is missing, it is appended at
  // the end of the file.
  const Case cases[] = {
      {"[Application]\r\nPort=0x1F90\r\n", 8080, "[Application]\r\nPort=0x1F90\r\n"},
      {"[Application]\r\nPort=$1F90\r\n", 8080, "[Application]\r\nPort=$1F90\r\n"},
      {"[Application]\r\nPort=abc\r\n", 8888, "[Application]\r\nPort=abc\r\n"},
      {"[Application]\r\nPort=\r\n", 8888, "[Application]\r\nPort=\r\n"},
      {"[application]\r\nPORT=9000\r\n", 9000, "[application]\r\nPORT=9000\r\n"},
      {"[Database]\r\nKivoVersion=KIVOF\r\n", 8888, "[Database]\r\nKivoVersion=KIVOF\r\n[Application]\r\nPort=8888\r\n"},
      {"[Application]\r\nMaxBodyBytes=100\r\n[Api]\r\nUser=a\r\n", 8888,
       "[Application]\r\nMaxBodyBytes=100\r\nPort=8888\r\n[Api]\r\nUser=a\r\n"},
  };
  for (const Case& c : cases) {
    // Each case gets its own scratch folder, so a Config.ini written or changed by one case never
    // reaches the next.
    test::ScratchFolder folder("port");
    folder.Write("Config.ini", c.config);
    EXPECT_EQ(LoadPortSetting(folder.path()), c.port) << c.config;
    EXPECT_EQ(folder.Read("Config.ini"), c.configAfter) << c.config;
  }
}

TEST(PortFromText, RefusesWhatIsNoPortWithTheOperatorsText) {
  // Only 1 to 65535 is accepted, and hex in the $ form counts too. Text that is not an integer and
  // numbers out of range fail with different messages.
  EXPECT_EQ(PortFromText("1"), 1);
  EXPECT_EQ(PortFromText("65535"), 65535);
  EXPECT_EQ(PortFromText("$1F90"), 8080);
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"12a", "'12a' is not a valid integer value"},
      {"", "'' is not a valid integer value"},
      {"0", "Port 0 is outside the range 1 to 65535"},
      {"65536", "Port 65536 is outside the range 1 to 65535"},
      {"-80", "Port -80 is outside the range 1 to 65535"},
  };
  for (const Case& c : cases) {
    try {
      PortFromText(c.text);
      ADD_FAILURE() << "accepted \"" << c.text << '"';
    } catch (const std::exception& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace kivo
