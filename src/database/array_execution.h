// One parameterised statement executed for many rows of parameter values in one call.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/connection.h"
#include "database/sql_parameters.h"
#include "database/value.h"

namespace kivo::db {

// Collects up to kMaxRows rows of parameter values for one statement, then runs them all in one
// transaction: committed once at the end, or rolled back entirely when a row fails, so a failed
// execution stores none of its rows. Inside a TransactionScope the rows join the scope's
// transaction instead.
//
// On a server, inserts, updates and deletes run as EXECUTE BLOCKs of up to 200 rows, one round trip
// per block. In the embedded engine, and for other statements or parameter types a block cannot
// declare, the prepared statement runs row by row.
class ArrayExecution {
 public:
  static constexpr std::size_t kMaxRows = 1000;

  using NamedValue = std::pair<std::string_view, Value>;

  ArrayExecution(Connection& connection, std::string_view sql);

  // Adds a row; parameters left out are null. Throws Error "Parameter '%s' not found" for a name
  // the statement lacks, and when the batch already holds kMaxRows rows.
  void AddRow(std::initializer_list<NamedValue> row);
  void AddRow(const std::vector<NamedValue>& row);

  std::size_t Rows() const { return rows_; }

  // Runs every row added since the last execution and empties the batch, whether or not it
  // succeeds. Does nothing without rows.
  void Execute();

 private:
  template <class Range>
  void Add(const Range& row);

  Connection& connection_;
  std::string sql_;
  ParsedSql parsed_;
  std::vector<Value> values_;  // rows_ rows of parsed_.names.size() values
  std::size_t rows_ = 0;
  // For the n-th value of a row, the index of its name in the last row.
  std::vector<std::size_t> order_;
};

}  // namespace kivo::db
