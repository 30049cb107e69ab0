/*
 * Provides the schema, balance-procedure and demo-data SQL scripts from text embedded at build
 * time and runs them on a connection through RunSqlScript. The procedure script comes in a
 * four-input and a five-input form, chosen from the version name and flag.
 */
#include "database/schema.h"

#include "database/script_runner.h"

namespace kivo::db {

namespace detail {
// Generated at build time from the files of src/database/schema.
std::string_view EmbeddedScript(std::string_view name);
}  // namespace detail

BalanceProcedure BalanceProcedureFor(std::string_view kivoVersion, bool isKivoXE4) {
  // Only version "KIVOF" together with isKivoXE4 picks the five-input form; every other
  // combination picks four inputs.
  return kivoVersion == "KIVOF" && isKivoXE4 ? BalanceProcedure::FiveInputs
                                             : BalanceProcedure::FourInputs;
}

std::string_view SchemaScript() { return detail::EmbeddedScript("kivo_schema.sql"); }

std::string_view BalanceProcedureScript(BalanceProcedure form) {
  return detail::EmbeddedScript(form == BalanceProcedure::FiveInputs
                                    ? "calc_itempricebal_five_inputs.sql"
                                    : "calc_itempricebal.sql");
}

std::string_view DemoDataScript() { return detail::EmbeddedScript("demo_data.sql"); }

void LoadSchema(Connection& connection, BalanceProcedure form) {
  // The schema script runs before the procedure script.
  RunSqlScript(connection, SchemaScript());
  RunSqlScript(connection, BalanceProcedureScript(form));
}

void LoadDemoData(Connection& connection) { RunSqlScript(connection, DemoDataScript()); }

}  // namespace kivo::db
