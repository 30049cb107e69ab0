// Creating and dropping whole databases: for tests, benchmarks and the demo.
#pragma once

#include "database/connection.h"

namespace kivo::db {

struct DatabaseOptions {
  unsigned pageSize = 8192;
  // Off makes commits far cheaper at the price of safety on power loss: for throw-away databases.
  bool forcedWrites = true;
};

// Creates an empty SQL-dialect-1 database with the default character set UTF8 at
// settings.database (a path, or host[/port]:path on a server), owned by settings.user.
// Throws Error with the engine's message, e.g. when the file exists.
void CreateDatabase(const ConnectionSettings& settings, const DatabaseOptions& options = {});

// Drops the database at settings.database. Every other attachment to it must be closed.
void DropDatabase(const ConnectionSettings& settings);

}  // namespace kivo::db
