// Running SQL scripts written for isql.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/connection.h"

namespace kivo::db {

// The statements of an isql script, without their terminators. Understands SET TERM, -- and /* */
// comments and quoted literals (a terminator inside them does not count). Drops what only isql
// understands: COMMIT [WORK] and SET SQL DIALECT, SET NAMES, SET AUTODDL, SET ECHO, SET BAIL,
// SET LIST, SET WARNINGS, SET STATS, SET HEADING, SET COUNT, SET PLAN, SET TIME. Statements made
// of comments alone are dropped too.
std::vector<std::string> SplitSqlScript(std::string_view script);

// Runs the statements of `script` one by one, each committed at once, so that later statements
// see the tables and procedures of earlier ones. Parameters are not looked for (procedure bodies
// use :name for their variables). Throws Error with the failing statement's message.
void RunSqlScript(Connection& connection, std::string_view script);

}  // namespace kivo::db
