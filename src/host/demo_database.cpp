#include "host/demo_database.h"

#include "database/database_file.h"
#include "database/schema.h"
#include "request/webModule.h"

#include <stdexcept>

namespace kivo {

void CreateDemoDatabase(const Settings& settings, const std::filesystem::path& programFolder) {
  if (settings.dataPath.empty()) throw std::invalid_argument("[Database] DataPath is empty");
  db::ConnectionSettings connection = ModuleConnectionSettings(settings, programFolder);
  // The sample data is written as UTF-8, whichever character set the modules read it with.
  connection.charset = "UTF8";
  db::CreateDatabase(connection);
  try {
    db::Connection session(connection);
    db::LoadSchema(session, db::BalanceProcedureFor(settings.kivoVersion, settings.isKivoXE4));
    db::LoadDemoData(session);
  } catch (...) {
    try {
      db::DropDatabase(connection);
    } catch (const std::exception&) {
      // The first failure is the one worth reporting.
    }
    throw;
  }
}

}  // namespace kivo
