/*
 * Checks the INI reader and the INI writer. For reading, it covers how Parse finds sections and
 * keys, strips quotes and cuts long values, which encodings it recognises by their mark, and how
 * Load treats missing and unreadable files. For writing, it checks that SetIniString and
 * WriteIniString change one key and leave every other byte, line ending and encoding as it was.
 * Utf16File builds the UTF-16 inputs, so reading and editing are checked in both byte orders.
 */
#include "request/ini_file.h"

#include "common/text.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <system_error>

namespace kivo {
namespace {

namespace fs = std::filesystem;

// The bytes of a UTF-16 file with its byte-order mark.
std::string Utf16File(std::string_view utf8, bool bigEndian) {
  // The byte-order mark comes first: FE FF for big-endian, FF FE for little-endian.
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : Utf8ToUtf16(utf8)) {
    // Each 16-bit unit is split into two bytes, high byte first for big-endian and low byte first
    // otherwise.
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

// Section and key names match without regard to case, and the first occurrence of a key wins. A
// section written twice is merged. Blanks around names, "=" and values are trimmed, and one
// matching quote pair around the whole value is removed. Lines without "=" or starting with ";"
// define nothing, and keys before any section are ignored.
TEST(IniFile, ReadingRules) {
  struct Case {
    std::string content;
    std::string section, key;
    std::optional<std::string> expected;  // nothing: the key is absent
  };
  const Case cases[] = {
      {"[Database]\r\nDataPath=C:\\Kivo\\DATA.FDB\r\n", "Database", "DataPath", "C:\\Kivo\\DATA.FDB"},
      {"[dataBASE]\nDATAPATH=x\n", "Database", "DataPath", "x"},
      {"[A]\nk=1\nK=2\n", "A", "k", "1"},
      {"[A]\nk=1\n[B]\nk=9\n[a]\nk=2\nj=3\n", "A", "k", "1"},    // a section written twice reads as one
      {"[A]\nk=1\n[B]\nk=9\n[a]\nk=2\nj=3\n", "a", "J", "3"},
      {"[A]\nk=1\n[B]\nk=9\n", "B", "k", "9"},
      {"  [ A ]  \n \t k \t=  v  w \t\r\n", "A", "k", "v  w"},
      {"[A]\nk= \"quoted value\" \n", "A", "k", "quoted value"},
      {"[A]\nk='x'\n", "A", "k", "x"},
      {"[A]\nk=''x''\n", "A", "k", "'x'"},                        // one pair only
      {"[A]\nk=\"x'\n", "A", "k", "\"x'"},                        // not a matching pair
      {"[A]\nk=\"\n", "A", "k", "\""},
      {"[A]\nk=\"a\" b \"c\"\n", "A", "k", "a\" b \"c"},         // the outer pair encloses the value
      {"[A]\nk=a=b\n", "A", "k", "a=b"},
      {"[A]\nk=\n", "A", "k", ""},
      {"[A]\nk=v", "A", "k", "v"},                                // last line without a line break
      {"k=1\n[A]\n", "A", "k", std::nullopt},                     // before any section
      {"[A]\n;k=1\n", "A", "k", std::nullopt},
      {"[A]\nk\n", "A", "k", std::nullopt},
      {"[B]\nk=1\n", "A", "k", std::nullopt},
      {"", "A", "k", std::nullopt},
      {"[A]\nn=\xC3\x28\n", "A", "n", "\xEF\xBF\xBD("},           // invalid UTF-8 becomes U+FFFD
  };
  for (const Case& c : cases) {
    const IniFile ini = IniFile::Parse(c.content);
    // HasKey and ReadString must agree: a present key, even with an empty value, never yields the
    // default.
    EXPECT_EQ(ini.HasKey(c.section, c.key), c.expected.has_value()) << c.content;
    EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected.value_or("default")) << c.content;
  }
}

TEST(IniFile, ValuesAreCutAt2047Characters) {
  const std::string cyrillic = "\xD0\x96";  // two bytes, one character
  std::string many;
  for (int i = 0; i < 2100; ++i) many += cyrillic;
  const IniFile ini = IniFile::Parse("[A]\nascii=" + std::string(3000, 'a') + "\nwide=" + many + "\n");
  // 3000 ASCII characters come back as the first 2047.
  EXPECT_EQ(ini.ReadString("A", "ascii", ""), std::string(2047, 'a'));
  // Each repeated sequence is two bytes, so 2047 characters are 4094 bytes; the cut never splits a
  // character.
  EXPECT_EQ(ini.ReadString("A", "wide", ""), many.substr(0, 2047 * 2));
  // A default longer than the limit is cut as well, from 2048 to 2047.
  EXPECT_EQ(ini.ReadString("A", "missing", std::string(2048, 'd')), std::string(2047, 'd'));
}

TEST(IniFile, ReadsEveryEncodingWithItsMark) {
  const std::string text = "[Database]\r\nKivoVersion = \xD0\x9A\xD0\x98\xD0\x92\xD0\x9E\r\n";
  // The inputs are plain UTF-8, UTF-8 with its three-byte mark, and UTF-16 in both byte orders.
  // All must give the same UTF-8 value, while the lookup uses lower-case names against the file's
  // mixed case.
  const std::string files[] = {text, "\xEF\xBB\xBF" + text, Utf16File(text, false), Utf16File(text, true)};
  for (const std::string& bytes : files) {
    EXPECT_EQ(IniFile::Parse(bytes).ReadString("database", "kivoversion", ""), "\xD0\x9A\xD0\x98\xD0\x92\xD0\x9E");
  }
}

TEST(IniFile, MissingFileReadsEmptyAndUnreadableFileFails) {
  test::ScratchFolder folder("ini");
  // A file that does not exist reads as empty instead of throwing.
  EXPECT_FALSE(IniFile::Load(folder.path() / "Config.ini").HasKey("Application", "Port"));
  // A directory with the file's name cannot be read as a file, so Load throws a system_error.
  fs::create_directory(folder.path() / "Folder.ini");
  EXPECT_THROW(IniFile::Load(folder.path() / "Folder.ini"), std::system_error);
}

// For an existing key, only the value of its first occurrence changes; the name's case, the blanks
// around "=", line endings and any mark stay. A missing key goes after the last key line of the
// first matching section. A missing section is appended using the text's line ending, or CRLF when
// the text has none.
TEST(IniFile, SettingOneKeyKeepsTheRestOfTheFile) {
  struct Case {
    std::string before;
    std::string section, key, value;
    std::string after;
  };
  const Case cases[] = {
      // replaced in place: the name as written, the blanks around "=", the other lines untouched
      {"; kept\r\n[application]\r\nport = 8888\r\nOther=1\r\n\r\n[Database]\r\nPort=7\r\n", "Application", "Port", "9000",
       "; kept\r\n[application]\r\nport = 9000\r\nOther=1\r\n\r\n[Database]\r\nPort=7\r\n"},
      {"[A]\nPort=1\nPort=2\n", "A", "Port", "9", "[A]\nPort=9\nPort=2\n"},
      {"[A]\nX=1\n[B]\n[A]\nPort=1\n", "A", "Port", "9", "[A]\nX=1\n[B]\n[A]\nPort=9\n"},
      {"[A]\nk=1 \n", "A", "k", "", "[A]\nk=\n"},
      {"[A]\nn=\xC3\x28\nk=1\n", "A", "k", "2", "[A]\nn=\xC3\x28\nk=2\n"},
      {"\xEF\xBB\xBF[A]\r\nk=1\r\n", "A", "k", "2", "\xEF\xBB\xBF[A]\r\nk=2\r\n"},
      // a missing key goes after the last line of its section, before the blank lines
      {"[Application]\nA=1\n\n[Database]\nX=1\n", "Application", "Port", "8888",
       "[Application]\nA=1\nPort=8888\n\n[Database]\nX=1\n"},
      {"[Application]", "Application", "Port", "8888", "[Application]\r\nPort=8888\r\n"},
      {"[A]\nX=1\n[a]\n", "A", "Port", "8888", "[A]\nX=1\nPort=8888\n[a]\n"},
      // a missing section goes at the end
      {"[Database]\r\nX=1\r\n", "Application", "Port", "8888", "[Database]\r\nX=1\r\n[Application]\r\nPort=8888\r\n"},
      {"[Database]\nX=1", "Application", "Port", "8888", "[Database]\nX=1\n[Application]\nPort=8888\n"},
      {"", "Application", "Port", "8888", "[Application]\r\nPort=8888\r\n"},
      // a last line ending in a bare CR gets only the LF it lacks, so no CR joins its value
      {"[Database]\r\nX=1\r", "Application", "Port", "8888", "[Database]\r\nX=1\r\n[Application]\r\nPort=8888\r\n"},
      {"[Application]\r\nA=1\r", "Application", "Port", "8888", "[Application]\r\nA=1\r\nPort=8888\r\n"},
  };
  for (const Case& c : cases) {
    const std::string after = SetIniString(c.before, c.section, c.key, c.value);
    EXPECT_EQ(after, c.after) << c.before;
    // Each edited text must read back the value just written, which ties the writer to the
    // reader's rules.
    EXPECT_EQ(IniFile::Parse(after).ReadString(c.section, c.key, "default"), c.value) << c.before;
  }
  // A value containing a line break is refused, since writing it out would start a new line or
  // section.
  EXPECT_THROW(SetIniString("", "Application", "Port", "1\r\n[Database]"), std::invalid_argument);
}

// Two successive edits, one of which adds a section, must keep the file UTF-16 in its original
// byte order.
TEST(IniFile, SettingAKeyKeepsUtf16) {
  const std::string before = "[Application]\r\nPort=8888\r\nName=\xD0\x9A\xD0\xB0\xD1\x81\xD1\x81\r\n";
  const std::string after = "[Application]\r\nPort=9000\r\nName=\xD0\x9A\xD0\xB0\xD1\x81\xD1\x81\r\n[Api]\r\nUser=\xD0\x96\r\n";
  for (const bool bigEndian : {false, true}) {
    std::string edited = SetIniString(Utf16File(before, bigEndian), "Application", "Port", "9000");
    edited = SetIniString(edited, "Api", "User", "\xD0\x96");
    EXPECT_EQ(edited, Utf16File(after, bigEndian)) << bigEndian;
  }
}

// A new file is created with CRLF lines. For a file reached through a symbolic link, the target's
// content changes, the link stays a link, and the target keeps its permission bits.
TEST(IniFile, WritingReplacesTheFileKeepingItsModeAndLink) {
  test::ScratchFolder folder("ini");
  const fs::path created = folder.path() / "New.ini";
  WriteIniString(created, "Application", "Port", "8888");
  EXPECT_EQ(folder.Read("New.ini"), "[Application]\r\nPort=8888\r\n");

  const fs::path target = folder.Write("Target.ini", "[Application]\nPort=1\n");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::path link = folder.path() / "Config.ini";
  fs::create_symlink(target, link);
  WriteIniString(link, "Application", "Port", "2");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(folder.Read("Target.ini"), "[Application]\nPort=2\n");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Three entries remain: New.ini, Target.ini and the link, so no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 3);  // no leftovers
}

}  // namespace
}  // namespace kivo
