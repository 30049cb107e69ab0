/*
 * Tests LoadSettings, which reads Config.ini from a folder into a Settings value and falls back to
 * defaults for missing or unusable entries. It also covers IsEditionMissing, ExecutableFolder and
 * Sha256Hex. Each case writes its own Config.ini into a fresh scratch folder, so no case sees
 * another's file.
 */
#include "request/settings.h"

#include "request/files.h"
#include "request/sha256.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kivo {
namespace {

// Builds a fresh folder per call, so each table case reads only the config text it was given.
Settings LoadFrom(const std::string& config) {
  test::ScratchFolder folder("settings");
  folder.Write("Config.ini", config);
  return LoadSettings(folder.path());
}

TEST(LoadSettings, MissingFileGivesDefaultsAndNoEdition) {
  test::ScratchFolder folder("settings");
  const Settings settings = LoadSettings(folder.path());
  // No file means no KivoVersion, and IsEditionMissing reports that.
  EXPECT_TRUE(IsEditionMissing(settings));
  EXPECT_EQ(settings.dataPath, "");
  EXPECT_FALSE(settings.isKivoXE4);
  EXPECT_EQ(settings.userName, "sysdba");
  EXPECT_EQ(settings.password, "");
  EXPECT_EQ(settings.user, "");
  EXPECT_EQ(settings.passwordSha256, "");
  EXPECT_EQ(settings.regional.shortDateFormat, "yyyy/mm/dd");
  EXPECT_EQ(settings.regional.dateSeparator, "/");
  EXPECT_EQ(settings.regional.timeSeparator, ":");
  // The default body limit is 67108864 bytes, which is 64 × 1024 × 1024.
  EXPECT_EQ(settings.maxBodyBytes, 67108864u);
}

TEST(LoadSettings, ReadsEverySetting) {
  const Settings settings = LoadFrom(
      "[Application]\r\nPort=8888\r\nMaxBodyBytes=1048576\r\n"
      "[Database]\r\nDataPath=localhost:/var/kivo/DATA.FDB\r\nKivoVersion=KIVOF\r\nisKivoXE4=TRUE\r\n"
      "UserName=KIVO\r\nPassword=\"se cret\"\r\n"
      "[Api]\r\nUser=mobile\r\nPasswordSha256=" + Sha256Hex("pass") + "\r\n"
      "[Regional]\r\nShortDateFormat=dd.MM.yyyy\r\nDateSeparator=.\r\nTimeSeparator=-\r\n");
  EXPECT_FALSE(IsEditionMissing(settings));
  EXPECT_EQ(settings.dataPath, "localhost:/var/kivo/DATA.FDB");
  EXPECT_EQ(settings.kivoVersion, "KIVOF");
  EXPECT_TRUE(settings.isKivoXE4);
  EXPECT_EQ(settings.userName, "KIVO");
  // Surrounding double quotes are removed from a value, while a space inside it is kept.
  EXPECT_EQ(settings.password, "se cret");
  EXPECT_EQ(settings.user, "mobile");
  EXPECT_EQ(settings.passwordSha256, Sha256Hex("pass"));
  EXPECT_EQ(settings.regional.shortDateFormat, "dd.MM.yyyy");
  EXPECT_EQ(settings.regional.dateSeparator, ".");
  EXPECT_EQ(settings.regional.timeSeparator, "-");
  EXPECT_EQ(settings.maxBodyBytes, 1048576u);
}

TEST(LoadSettings, XE4OnlyForExactlyTRUE) {
  // The key matches without regard to case, the blanks around it are ignored and quotes are
  // removed. The value itself must then be exactly TRUE in capitals.
  const std::pair<const char*, bool> cases[] = {
      {"isKivoXE4=TRUE", true},  {"ISKIVOXE4 = \"TRUE\" ", true}, {"isKivoXE4=true", false},
      {"isKivoXE4=True", false}, {"isKivoXE4=1", false},         {"isKivoXE4=", false},
      {"", false},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(LoadFrom("[Database]\nKivoVersion=KIVOX\n" + std::string(line) + "\n").isKivoXE4, expected) << line;
  }
}

TEST(LoadSettings, EmptyValuesAndBadNumbers) {
  // A present but empty edition still stops the program; an empty user name stays empty.
  const Settings empty = LoadFrom("[Database]\nKivoVersion=\nUserName=\n[Regional]\nDateSeparator=\nTimeSeparator=\n");
  // An empty KivoVersion counts as missing, just as an absent one does.
  EXPECT_TRUE(IsEditionMissing(empty));
  EXPECT_EQ(empty.userName, "");
  // Empty separators fall back to their defaults, but the empty UserName above stays empty instead
  // of becoming sysdba.
  EXPECT_EQ(empty.regional.dateSeparator, "/");
  EXPECT_EQ(empty.regional.timeSeparator, ":");

  // MaxBodyBytes must be a positive decimal that fits. Zero, negative numbers, hex, trailing
  // characters, empty text and overflow all give the default.
  const std::pair<const char*, std::size_t> limits[] = {
      {"1", 1},         {"0", kDefaultMaxBodyBytes},   {"-5", kDefaultMaxBodyBytes},
      {"abc", kDefaultMaxBodyBytes}, {"12abc", kDefaultMaxBodyBytes}, {"", kDefaultMaxBodyBytes},
      {"99999999999999999999999", kDefaultMaxBodyBytes},  {"0x100", kDefaultMaxBodyBytes},
  };
  for (const auto& [text, expected] : limits) {
    EXPECT_EQ(LoadFrom("[Application]\nMaxBodyBytes=" + std::string(text) + "\n").maxBodyBytes, expected) << text;
  }
}

TEST(ExecutableFolder, IsTheFolderOfThisProgram) {
  const char* binaryDir = std::getenv("KIVO_BINARY_DIR");
  // KIVO_BINARY_DIR is read from the environment; without it there is no expected folder to
  // compare with, so the test is skipped.
  if (binaryDir == nullptr) GTEST_SKIP() << "run through ctest";
  // equivalent compares the files themselves rather than the path text, so differences in how the
  // two paths are spelled do not matter.
  EXPECT_TRUE(std::filesystem::equivalent(ExecutableFolder(), std::filesystem::path(binaryDir) / "tests"));
}

TEST(Sha256Hex, KnownDigests) {
  // These are fixed digests for the empty text, "abc" and a 56-byte text. Padding has to add a
  // second block for the 56-byte text, because no room is left for the length in the first.
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

}  // namespace
}  // namespace kivo
