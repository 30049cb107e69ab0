/*
 * Checks that NamesRemoteDatabase tells server-qualified names (host prefix, inet URL, UNC path)
 * from local file paths, including drive letters and colons inside file names.
 */
#include <gtest/gtest.h>

#include "database/connection_state.h"

namespace kivo::db::detail {
namespace {

TEST(DatabaseNameTest, TellsServerNamesFromPlainPaths) {
  const std::pair<const char*, bool> cases[] = {
      {"/var/lib/kivo/kivo.fdb", false},
      {"kivo.fdb", false},
      {"./data/kivo.fdb", false},
      {"C:\\Kivo\\KIVO.FDB", false},
      {"D:/Kivo/KIVO.FDB", false},
      {"/data/odd:name.fdb", false},
      {"localhost:/var/lib/kivo/kivo.fdb", true},
      {"127.0.0.1/3055:/tmp/kivo.fdb", true},
      {"server:C:\\Kivo\\KIVO.FDB", true},
      {"inet://server/kivo", true},
      {"\\\\server\\C:\\Kivo\\KIVO.FDB", true},
  };
  for (const auto& [name, remote] : cases) EXPECT_EQ(NamesRemoteDatabase(name), remote) << name;
}

}  // namespace
}  // namespace kivo::db::detail
