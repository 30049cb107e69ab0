// A statement prepared on a connection, kept for reuse by its text.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/firebird_api.h"
#include "database/input_message.h"
#include "database/row_layout.h"
#include "database/sql_parameters.h"

namespace kivo::db::detail {

class ConnectionState;

class PreparedStatement {
 public:
  // Prepares `sql`. With `namedParameters`, :name parameters are turned into "?" first.
  PreparedStatement(ConnectionState& state, std::string_view sql, bool namedParameters);
  ~PreparedStatement();
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;

  Firebird::IStatement* Handle() const { return handle_; }
  // isc_info_sql_stmt_*.
  unsigned Type() const { return type_; }
  bool IsSelect() const;
  bool IsDataChange() const;
  bool IsDdl() const;

  // The text as prepared and, for named statements, the names of its parameters.
  const ParsedSql& Parsed() const { return parsed_; }
  const std::vector<ParameterInfo>& Parameters() const { return parameters_; }
  // Null when the statement returns no columns.
  const std::shared_ptr<const RowLayout>& Layout() const { return layout_; }

  // Executes once with `values` (one per parameter), writing output columns, if any, to `output`.
  void Execute(Firebird::ITransaction* transaction, std::span<const Value* const> values,
               unsigned char* output = nullptr);
  // Opens a cursor with `values`; the caller closes it.
  Firebird::IResultSet* OpenCursor(Firebird::ITransaction* transaction,
                                   std::span<const Value* const> values);
  // Rows changed by the last execution.
  std::uint64_t AffectedRecords();

  // EXECUTE BLOCK forms of this statement for several rows at once, by row count, owned here so
  // that they are freed with it.
  std::unordered_map<std::size_t, std::unique_ptr<PreparedStatement>>& Blocks() { return blocks_; }
  // Set once even the smallest block form failed to prepare: rows then run one by one.
  bool blocksUnsupported = false;
  // Rows per block at most, lowered when a block of more rows failed to prepare (a text or a
  // message too large for the engine, say).
  std::size_t blockRowsLimit = static_cast<std::size_t>(-1);

 private:
  ConnectionState& state_;
  Firebird::IStatement* handle_ = nullptr;
  unsigned type_ = 0;
  ParsedSql parsed_;
  std::vector<ParameterInfo> parameters_;
  std::shared_ptr<const RowLayout> layout_;
  InputMessage input_;
  std::unordered_map<std::size_t, std::unique_ptr<PreparedStatement>> blocks_;
};

}  // namespace kivo::db::detail
