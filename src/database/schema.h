// The SQL of the test and demo databases (src/database/schema), built into the library.
#pragma once

#include <string_view>

#include "database/connection.h"

namespace kivo::db {

// The two forms of the balance procedure CALC_ITEMPRICEBAL: (item id, null, moment, serial id)
// and the same with a fifth input that is always null.
enum class BalanceProcedure { FourInputs, FiveInputs };

// The form an edition calls: five inputs for "KIVOF" with IsKivoXE4, four otherwise.
BalanceProcedure BalanceProcedureFor(std::string_view kivoVersion, bool isKivoXE4);

// Tables, generators and id procedures (kivo_schema.sql).
std::string_view SchemaScript();
// CALC_ITEMPRICEBAL over the table ITEMPRICEBAL_ROWS (calc_itempricebal*.sql).
std::string_view BalanceProcedureScript(BalanceProcedure form);
// Sample data for the demo (demo_data.sql).
std::string_view DemoDataScript();

// Loads the schema and the chosen balance procedure into the empty database of `connection`.
void LoadSchema(Connection& connection, BalanceProcedure form);
// Fills a database that holds the schema with the sample data.
void LoadDemoData(Connection& connection);

}  // namespace kivo::db
