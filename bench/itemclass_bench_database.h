// The database both item-class benchmarks read: the Kivo schema with 50 item classes, half of
// them named in Cyrillic so that the replies carry escapes as a shop's would.
#pragma once

#include "database/connection.h"
#include "database/database_file.h"
#include "database/schema.h"
#include "database/script_runner.h"

#include <string>

namespace kivo::bench {

inline constexpr int kItemClassCount = 50;

// Creates the database at `settings.database` (which must not exist) and fills it.
inline void CreateItemClassDatabase(const db::ConnectionSettings& settings) {
  db::CreateDatabase(settings, db::DatabaseOptions{.forcedWrites = false});
  db::Connection connection(settings);
  db::LoadSchema(connection, db::BalanceProcedure::FourInputs);
  std::string script;
  for (int id = 1; id <= kItemClassCount; ++id) {
    const std::string number = std::to_string(100 + id).substr(1);
    const std::string name = id % 2 ? "Хүнсний бараа " + number : "Household goods " + number;
    script += "INSERT INTO ITEMCLASS VALUES (" + std::to_string(id) + ", '" + name + "', " +
              std::to_string(id / 10) + ", 'C" + number + "');\n";
  }
  db::RunSqlScript(connection, script);
}

}  // namespace kivo::bench
