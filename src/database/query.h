// A statement with named parameters and, for a select, its rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "database/connection.h"
#include "database/field_declaration.h"
#include "database/sql_parameters.h"
#include "database/value.h"

namespace kivo::db {

namespace detail {
class ConnectionState;
class RowLayout;
}  // namespace detail

// SQL text with :name parameters, run on one connection. The statement is prepared once per
// connection and reused by its text.
//
// Reading: Open runs a select in a read-only read-committed transaction (or the active
// TransactionScope's), fetches all its rows and positions on the first. Fields are read by name
// (letter case ignored); a null reads as "", 0, 0.0 or DateTime{}, and so does every field while
// there is no current row (an empty result, or past the last row), so an id read from an empty
// result is 0. CHAR text comes without its trailing blanks, VARCHAR text as stored.
//
// Writing: Execute runs a data-changing statement and commits it at once (auto-commit), unless a
// TransactionScope is active on the connection.
//
// Row editing, on a select over one table: Edit or Insert, SetField, Post. Post sends an UPDATE
// of the assigned columns keyed by the key field, or an INSERT of the assigned columns only, and
// commits it like Execute. An UPDATE that changes other than exactly one row is undone and fails
// with "Update failed. Found %d records".
class Query {
 public:
  explicit Query(Connection& connection, std::string_view sql = {});
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Replaces the text; closes the query and forgets the parameter values first.
  void SetSql(std::string_view sql);
  const std::string& Sql() const { return sql_; }

  // Sets a parameter by name (letter case ignored). Throws Error "Parameter '%s' not found" when
  // the text has no such parameter. Parameters never set are null.
  void SetParam(std::string_view name, Value value);
  void SetInteger(std::string_view name, std::int64_t value) { SetParam(name, value); }
  void SetFloat(std::string_view name, double value) { SetParam(name, value); }
  void SetString(std::string_view name, std::string value) { SetParam(name, std::move(value)); }
  void SetDateTime(std::string_view name, const DateTime& value) { SetParam(name, value); }
  void SetBool(std::string_view name, bool value) { SetParam(name, value); }
  void SetNull(std::string_view name) { SetParam(name, Value{}); }

  // Runs the statement and positions on its first row. Declared fields are checked first:
  // "Field '%s' not found", "Type mismatch for field '%s', expecting: %s actual: %s".
  void Open();
  void Close();
  bool IsOpen() const { return open_; }

  void First();
  void Next();
  // No current row: the result is empty or Next went past the last row.
  bool Eof() const { return !open_ || current_ >= rowCount_; }
  bool IsEmpty() const { return rowCount_ == 0; }
  std::size_t RecordCount() const { return rowCount_; }

  // The current row's field `field`. Throws Error "Field '%s' not found" when the result has no
  // such column, and conversion errors as the Value readers give them.
  std::string AsString(std::string_view field) const;
  std::int64_t AsInteger(std::string_view field) const;
  double AsFloat(std::string_view field) const;
  DateTime AsDateTime(std::string_view field) const;
  bool IsNull(std::string_view field) const;
  Value FieldValue(std::string_view field) const;
  bool HasField(std::string_view field) const;

  // Runs a statement that returns no rows (a select is opened instead) and commits it unless a
  // TransactionScope is active.
  void Execute();
  // Rows changed by the last Execute or Post.
  std::uint64_t RowsAffected() const { return rowsAffected_; }

  // Row editing.
  void SetKeyField(std::string_view field) { keyField_ = std::string(field); }
  // Fields that Open must find with these types.
  void DeclareFields(std::vector<FieldDeclaration> fields) { declared_ = std::move(fields); }
  // Starts changing the current row (the last one when past the end); on an empty result,
  // starts an insert.
  void Edit();
  // Starts a new row with no column assigned.
  void Insert();
  // Assigns a column of the row being edited or inserted.
  void SetField(std::string_view field, Value value);
  // Stores the change; afterwards the current row reads as stored. On failure the query stays in
  // edit or insert mode with its assignments, and the row is unchanged.
  void Post();
  // Drops the change being made.
  void Cancel();
  bool IsEditing() const { return mode_ != Mode::Browse; }

 private:
  enum class Mode { Browse, Edit, Insert };

  std::size_t ColumnIndex(std::string_view field) const;
  // A fetched row's column as stored, posted changes included.
  Value RowValue(std::size_t row, std::size_t column) const;
  const std::vector<const Value*>& ParameterPointers();
  void FetchAll(detail::ConnectionState& state);
  void CheckDeclaredFields() const;
  void RequireOpen() const;
  void PostUpdate();
  void PostInsert();

  Connection& connection_;
  std::string sql_;
  ParsedSql parsed_;
  std::vector<Value> params_;
  std::vector<const Value*> paramPointers_;

  bool open_ = false;
  std::shared_ptr<const detail::RowLayout> layout_;
  std::vector<unsigned char> rows_;   // rowCount_ rows of the layout's message length
  std::vector<std::string> blobs_;    // rowCount_ rows of the layout's blob count
  std::size_t rowCount_ = 0;
  std::size_t current_ = 0;
  // Columns changed by Post, per row: what the row reads as since.
  std::map<std::size_t, std::map<std::size_t, Value>> posted_;
  std::uint64_t rowsAffected_ = 0;

  std::string keyField_;
  std::vector<FieldDeclaration> declared_;
  Mode mode_ = Mode::Browse;
  std::size_t editRow_ = 0;
  std::vector<std::pair<std::size_t, Value>> assigned_;
};

}  // namespace kivo::db
