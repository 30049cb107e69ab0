// The demo database: what a trial installation serves before it is pointed at a shop's own Kivo
// database.
#pragma once

#include <filesystem>

#include "request/settings.h"

namespace kivo {

// Creates the database that `settings` name (DataPath, UserName, Password) with the tables and
// procedures the services use, the balance procedure in the form the configured edition calls,
// and the sample data. Throws the database's error, for instance when the database exists
// already; a database left half-made by a failure is dropped again.
void CreateDemoDatabase(const Settings& settings, const std::filesystem::path& programFolder);

}  // namespace kivo
