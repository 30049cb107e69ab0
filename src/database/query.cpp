/*
 * Runs SQL text on one connection and keeps a select's whole result in memory for reading and row
 * editing. SetSql parses the named parameters. Open and Execute get the prepared statement from
 * the connection state by its text, bind values through ParameterPointers, and run inside
 * state.Run, with writes going through state.Write. FetchAll stores each fetched message back to
 * back in rows_, and blob texts in blobs_ in the same row order, so a row is found by multiplying
 * its index by the message length. Edit, Insert, SetField and Post build UPDATE or INSERT text
 * from the result's table and column names and record the stored values in posted_, which RowValue
 * checks before the fetched bytes.
 */
#include "database/query.h"

#include <cstring>

#include "database/connection_state.h"
#include "database/error.h"
#include "database/prepared_statement.h"
#include "database/row_layout.h"

namespace kivo::db {
namespace {

using detail::ConnectionState;
using detail::PreparedStatement;
using detail::RowLayout;

// Results larger than this give their memory back when the query closes.
constexpr std::size_t kKeptRowBytes = 1 << 20;

[[noreturn]] void FieldNotFound(std::string_view field) {
  throw Error("Field '" + std::string(field) + "' not found");
}

[[noreturn]] void CannotModify(std::string_view field) {
  throw Error("Field '" + std::string(field) + "' cannot be modified");
}

// Table and column names taken from the result's description. Dialect 1 has no quoted
// identifiers, so anything but plain names is refused rather than written into SQL.
const std::string& PlainIdentifier(const std::string& name, std::string_view field) {
  // Starts false for an empty name and turns false for good at the first character outside ASCII
  // letters, digits, '_' and '$'; "ITEM_PRICE" passes, while "ITEM PRICE" or a name holding a
  // quote throws CannotModify naming `field` rather than the table or column.
  bool plain = !name.empty();
  for (char c : name) {
    plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      (c >= '0' && c <= '9') || c == '_' || c == '$');
  }
  if (!plain) CannotModify(field);
  return name;
}

// Copies the blob into one string, up to 16384 bytes per call, until getSegment reports anything
// other than RESULT_OK or RESULT_SEGMENT, such as the end of the blob; RESULT_SEGMENT means only
// part of a segment fit, and the rest comes with the next call, so appending every piece keeps the
// text whole.
std::string ReadBlob(ConnectionState& state, Firebird::ITransaction* transaction,
                     ISC_QUAD id) {
  auto* status = state.Status();
  Firebird::IBlob* blob = state.Attachment()->openBlob(status, transaction, &id, 0, nullptr);
  std::string text;
  try {
    char buffer[16384];
    for (;;) {
      unsigned length = 0;
      int result = blob->getSegment(status, sizeof buffer, buffer, &length);
      if (result != Firebird::IStatus::RESULT_OK && result != Firebird::IStatus::RESULT_SEGMENT)
        break;
      text.append(buffer, length);
    }
    blob->close(status);
  } catch (...) {
    blob->release();
    throw;
  }
  return text;
}

}  // namespace

Query::Query(Connection& connection, std::string_view sql) : connection_(connection) {
  // With empty text nothing is parsed, and params_ stays empty until SetSql is called.
  if (!sql.empty()) SetSql(sql);
}

Query::~Query() = default;

void Query::SetSql(std::string_view sql) {
  Close();
  // Row editing belongs to one statement: the next text starts without a key or declared fields.
  keyField_.clear();
  declared_.clear();
  // Services set the same text request after request: no need to look for its parameters again.
  if (sql != sql_ || sql.empty()) {
    parsed_ = ParseSqlParameters(sql);
    sql_ = std::string(sql);
  }
  // Every parameter is reset to null, one per entry of parsed_.names, even when the text is
  // unchanged, so values from the previous run never carry over.
  params_.assign(parsed_.names.size(), Value{});
}

void Query::SetParam(std::string_view name, Value value) {
  // Find returns names.size() when no name matches, and that is the not-found signal checked
  // below.
  std::size_t index = parsed_.Find(name);
  if (index == parsed_.names.size())
    throw Error("Parameter '" + std::string(name) + "' not found");
  params_[index] = std::move(value);
}

// Builds one pointer per marker of the prepared text, each pointing at the value of the name at
// that position, so a name used twice, such as :id in two places, binds the same Value twice. The
// pointers stay valid only until SetSql reassigns params_.
const std::vector<const Value*>& Query::ParameterPointers() {
  paramPointers_.resize(parsed_.positions.size());
  for (std::size_t i = 0; i < paramPointers_.size(); ++i)
    paramPointers_[i] = &params_[parsed_.positions[i]];
  return paramPointers_;
}

void Query::Close() {
  open_ = false;
  layout_.reset();
  // A buffer that grew past kKeptRowBytes (1 << 20 = 1048576 bytes) is freed by swapping it with
  // an empty vector; a smaller one keeps its capacity for the next Open of this query.
  if (rows_.capacity() > kKeptRowBytes) {
    std::vector<unsigned char>().swap(rows_);  // give a large result's memory back
  } else {
    rows_.clear();
  }
  blobs_.clear();
  rowCount_ = 0;
  current_ = 0;
  posted_.clear();
  // Closing also leaves edit or insert mode, so Open, SetSql and a non-select Execute each drop
  // any unposted change.
  Cancel();
}

void Query::CheckDeclaredFields() const {
  for (const FieldDeclaration& field : declared_) {
    // With no layout every declared field fails as not found; FieldNotFound throws before layout_
    // is used.
    std::size_t index = layout_ ? layout_->Find(field.name) : RowLayout::npos;
    if (index == RowLayout::npos) FieldNotFound(field.name);
    FieldType actual = detail::ColumnFieldType(layout_->Columns()[index]);
    if (!FieldTypeAccepts(field.type, actual)) {
      throw Error("Type mismatch for field '" + field.name +
                  "', expecting: " + FieldTypeName(field.type) +
                  " actual: " + FieldTypeName(actual));
    }
  }
}

void Query::FetchAll(ConnectionState& state) {
  PreparedStatement& statement = state.Statement(sql_);
  const auto& values = ParameterPointers();
  // The whole fetch lives in one closure so that it can run again on a write transaction; it
  // starts by clearing rows_, blobs_ and rowCount_, so a failed read-only attempt leaves nothing
  // behind.
  auto fetch = [&](Firebird::ITransaction* transaction) {
    rows_.clear();
    blobs_.clear();
    rowCount_ = 0;
    const unsigned length = layout_->MessageLength();
    const std::size_t blobCount = layout_->BlobCount();
    // Appends one string per blob column, an empty one for a null blob, so each row adds exactly
    // BlobCount() entries and row r's texts start at r * BlobCount().
    auto readBlobs = [&](const unsigned char* row) {
      for (std::size_t column = 0; column < layout_->Columns().size(); ++column) {
        const detail::Column& c = layout_->Columns()[column];
        if (c.type != SQL_BLOB) continue;
        std::string text;
        if (!layout_->IsNull(row, column)) {
          ISC_QUAD id;
          std::memcpy(&id, row + c.offset, sizeof id);
          text = ReadBlob(state, transaction, id);
        }
        blobs_.push_back(std::move(text));
      }
    };
    if (!statement.IsSelect()) {
      // A procedure or a statement with RETURNING: one row of outputs, committed like a change.
      rows_.resize(length);
      statement.Execute(transaction, values, rows_.data());
      if (blobCount) readBlobs(rows_.data());
      rowCount_ = 1;
      return;
    }
    Firebird::IResultSet* cursor = statement.OpenCursor(transaction, values);
    try {
      for (;;) {
        // The buffer grows by one message before each fetch so the cursor writes straight into
        // place: with a 40-byte message and 3 rows fetched, the fourth fetch writes at offset 120,
        // and when it finds no row the resize after the loop trims the buffer back to 120 bytes.
        rows_.resize((rowCount_ + 1) * length);
        unsigned char* row = rows_.data() + rowCount_ * length;
        // Any result other than RESULT_OK, such as the end of the rows, stops the loop without
        // counting the row.
        if (cursor->fetchNext(state.Status(), row) != Firebird::IStatus::RESULT_OK) break;
        if (blobCount) readBlobs(row);
        ++rowCount_;
      }
      rows_.resize(rowCount_ * length);
      cursor->close(state.Status());
    } catch (...) {
      cursor->release();
      throw;
    }
  };

  if (!statement.IsSelect()) {
    state.Write(fetch);
    return;
  }
  try {
    fetch(state.ReadTransaction());
  } catch (const Firebird::FbException& e) {
    // A selectable procedure that writes cannot run read-only: run it as a change instead.
    if (state.InScope() || !detail::HasErrorCode(e.getStatus(), isc_read_only_trans)) throw;
    // The retry runs the whole closure again, which first clears the partial result of the failed
    // read.
    state.Write(fetch);
  }
}

void Query::Open() {
  // Closing first means a failure inside state.Run leaves open_ false.
  Close();
  ConnectionState& state = connection_.State();
  state.Run([&] {
    PreparedStatement& statement = state.Statement(sql_);
    layout_ = statement.Layout();
    CheckDeclaredFields();
    // With no layout the query still opens, with rowCount_ 0, so Eof is true at once.
    if (!layout_) {
      // Nothing to read: run it, and the result is empty.
      const auto& values = ParameterPointers();
      state.Write([&](Firebird::ITransaction* transaction) {
        statement.Execute(transaction, values);
      });
    } else {
      FetchAll(state);
    }
  });
  open_ = true;
  current_ = 0;
}

void Query::Execute() {
  ConnectionState& state = connection_.State();
  bool returnsRows = false;
  state.Run([&] {
    PreparedStatement& statement = state.Statement(sql_);
    // A statement with output columns is not run here: the flag makes Open run it after state.Run
    // returns, with Open's own Close and fetch.
    if (statement.Layout()) {
      returnsRows = true;
      return;
    }
    Close();
    bool ddl = statement.IsDdl();
    bool change = statement.IsDataChange();
    const auto& values = ParameterPointers();
    state.Write([&](Firebird::ITransaction* transaction) {
      statement.Execute(transaction, values);
      // The count is read inside the same write, straight after Execute, because AffectedRecords
      // reports the last execution; statements that change no data report 0.
      rowsAffected_ = change ? statement.AffectedRecords() : 0;
    });
    // A prepared statement that changed the schema is of no further use and may hold objects.
    if (ddl) state.ForgetStatement(sql_);
  });
  if (returnsRows) Open();
}

void Query::First() { current_ = 0; }

void Query::Next() {
  // Next stops at rowCount_, so current_ never runs past one beyond the last row.
  if (!Eof()) ++current_;
}

std::size_t Query::ColumnIndex(std::string_view field) const {
  std::size_t index = layout_ ? layout_->Find(field) : RowLayout::npos;
  if (index == RowLayout::npos) FieldNotFound(field);
  return index;
}

Value Query::FieldValue(std::string_view field) const {
  std::size_t column = ColumnIndex(field);
  // While inserting, a column reads its assigned value or null; while editing, the edited row
  // reads its assigned value or else its stored one; any other row reads as stored. Editing row 2
  // after SetField("PRICE", 5) makes AsInteger("PRICE") read 5 before Post, while Next to row 3
  // reads that row's stored PRICE.
  if (mode_ != Mode::Browse && (mode_ == Mode::Insert || current_ == editRow_)) {
    for (const auto& [index, value] : assigned_) {
      if (index == column) return value;
    }
    if (mode_ == Mode::Insert) return {};
  }
  if (Eof()) return {};
  return RowValue(current_, column);
}

Value Query::RowValue(std::size_t row, std::size_t column) const {
  // A posted value wins over the fetched bytes; an inserted row's bytes are all null, so only its
  // posted columns read non-null.
  if (auto posted = posted_.find(row); posted != posted_.end()) {
    if (auto value = posted->second.find(column); value != posted->second.end())
      return value->second;
  }
  const unsigned char* data = rows_.data() + row * layout_->MessageLength();
  // Row r's blob texts start at r * BlobCount(); Decode then picks one by the column's blobIndex.
  const std::string* blobs =
      layout_->BlobCount() ? &blobs_[row * layout_->BlobCount()] : nullptr;
  return layout_->Decode(data, column, blobs);
}

bool Query::HasField(std::string_view field) const {
  return layout_ && layout_->Find(field) != RowLayout::npos;
}

std::string Query::AsString(std::string_view field) const {
  Value value = FieldValue(field);
  // A text value is moved out of the local copy; any other kind goes through ValueAsString.
  if (auto* text = std::get_if<std::string>(&value)) return std::move(*text);
  return ValueAsString(value);
}

std::int64_t Query::AsInteger(std::string_view field) const {
  return ValueAsInteger(FieldValue(field), field);
}

double Query::AsFloat(std::string_view field) const {
  return ValueAsFloat(FieldValue(field), field);
}

DateTime Query::AsDateTime(std::string_view field) const {
  return ValueAsDateTime(FieldValue(field), field);
}

bool Query::IsNull(std::string_view field) const { return db::IsNull(FieldValue(field)); }

void Query::RequireOpen() const {
  if (!open_) throw Error("Cannot perform this operation on a closed dataset");
  // An opened statement with no output columns cannot be edited.
  if (!layout_) throw Error("The statement returns no fields to edit");
}

void Query::Edit() {
  RequireOpen();
  // On an empty result Edit becomes Insert.
  if (rowCount_ == 0) {
    Insert();
    return;
  }
  mode_ = Mode::Edit;
  // Past the end the last row is edited and made current: with 3 rows and current_ at 3, editRow_
  // and current_ both become 2.
  editRow_ = Eof() ? rowCount_ - 1 : current_;
  current_ = editRow_;
  assigned_.clear();
}

void Query::Insert() {
  RequireOpen();
  mode_ = Mode::Insert;
  assigned_.clear();
}

void Query::Cancel() {
  mode_ = Mode::Browse;
  assigned_.clear();
}

// Assignments keep the order they were first set in, which becomes the column order of the
// generated SQL; setting a column again replaces its value in place instead of adding a second
// entry.
void Query::SetField(std::string_view field, Value value) {
  if (mode_ == Mode::Browse) throw Error("Dataset not in edit or insert mode");
  std::size_t column = ColumnIndex(field);
  for (auto& [index, assigned] : assigned_) {
    if (index == column) {
      assigned = std::move(value);
      return;
    }
  }
  assigned_.emplace_back(column, std::move(value));
}

void Query::Post() {
  if (mode_ == Mode::Browse) throw Error("Dataset not in edit or insert mode");
  if (mode_ == Mode::Edit) {
    PostUpdate();
  } else {
    PostInsert();
  }
  // Mode and assignments are reset only after the post returns, so a thrown error leaves the
  // change in place to retry or cancel.
  mode_ = Mode::Browse;
  assigned_.clear();
}

void Query::PostUpdate() {
  // An Edit with no assignments posts nothing and leaves rowsAffected_ as it was.
  if (assigned_.empty()) return;
  if (keyField_.empty()) throw Error("No key field is set for updating");
  const auto& columns = layout_->Columns();
  std::size_t key = ColumnIndex(keyField_);
  // The table is the key column's relation, and every assigned column must come from that same
  // table, or CannotModify is thrown.
  const std::string& table = PlainIdentifier(columns[key].relation, keyField_);

  // Assigning NAME and PRICE with key ID over ITEMS builds "update ITEMS set NAME = ?, PRICE = ?
  // where ID = ?", binding the two assigned values and then the key.
  std::string sql = "update " + table + " set ";
  std::vector<const Value*> values;
  for (const auto& [column, value] : assigned_) {
    const detail::Column& c = columns[column];
    if (c.relation != table) CannotModify(c.name);
    if (!values.empty()) sql += ", ";
    sql += PlainIdentifier(c.field, c.name) + " = ?";
    values.push_back(&value);
  }
  sql += " where " + PlainIdentifier(columns[key].field, keyField_) + " = ?";
  // The key as the database holds it now, whatever this edit assigns to it.
  Value keyValue = RowValue(editRow_, key);
  values.push_back(&keyValue);

  ConnectionState& state = connection_.State();
  state.Run([&] {
    // The generated text already holds "?" markers, so it is prepared without named-parameter
    // parsing.
    PreparedStatement& statement = state.Statement(sql, false);
    state.Write([&](Firebird::ITransaction* transaction) {
      // Inside a scope nothing is rolled back for us: a savepoint undoes a wrong update.
      bool savepoint = state.InScope();
      auto immediate = [&](const char* text) {
        state.Attachment()->execute(state.Status(), transaction, 0, text,
                                    ConnectionState::kDialect, nullptr, nullptr, nullptr, nullptr);
      };
      if (savepoint) immediate("SAVEPOINT KIVO_POST");
      statement.Execute(transaction, values);
      std::uint64_t count = statement.AffectedRecords();
      // Zero means the key matched no row and more than one means it matched several; either way
      // the update is undone, inside a scope by rolling back to the savepoint.
      if (count != 1) {
        if (savepoint) immediate("ROLLBACK TO SAVEPOINT KIVO_POST");
        throw Error("Update failed. Found " + std::to_string(count) + " records");
      }
      // Keeps the update and releases only this savepoint, not any created after it.
      if (savepoint) immediate("RELEASE SAVEPOINT KIVO_POST ONLY");
      rowsAffected_ = count;
    });
  });
  // Assigned values are recorded only after the write succeeds, so the edited row reads as stored
  // without a refetch, and a failed post leaves it as it was.
  auto& row = posted_[editRow_];
  for (auto& [column, value] : assigned_) row[column] = std::move(value);
}

void Query::PostInsert() {
  const auto& columns = layout_->Columns();
  std::string table;
  // The table comes from the key field, else from the first assigned column, else from the
  // result's first column.
  if (!keyField_.empty()) {
    table = PlainIdentifier(columns[ColumnIndex(keyField_)].relation, keyField_);
  } else if (!assigned_.empty()) {
    const detail::Column& first = columns[assigned_.front().first];
    table = PlainIdentifier(first.relation, first.name);
  } else {
    table = PlainIdentifier(columns.front().relation, columns.front().name);
  }

  std::string sql;
  std::vector<const Value*> values;
  if (assigned_.empty()) {
    // An Insert with nothing assigned leaves every column to the table's defaults.
    sql = "insert into " + table + " default values";
  } else {
    std::string names, markers;
    for (const auto& [column, value] : assigned_) {
      const detail::Column& c = columns[column];
      if (c.relation != table) CannotModify(c.name);
      if (!values.empty()) {
        names += ", ";
        markers += ", ";
      }
      names += PlainIdentifier(c.field, c.name);
      markers += "?";
      values.push_back(&value);
    }
    // Assigning NAME then PRICE on ITEMS builds "insert into ITEMS (NAME, PRICE) values (?, ?)".
    sql = "insert into " + table + " (" + names + ") values (" + markers + ")";
  }

  ConnectionState& state = connection_.State();
  state.Run([&] {
    PreparedStatement& statement = state.Statement(sql, false);
    state.Write([&](Firebird::ITransaction* transaction) {
      statement.Execute(transaction, values);
    });
  });
  rowsAffected_ = 1;
  // The new row joins the result and becomes the current one.
  const unsigned length = layout_->MessageLength();
  rows_.resize((rowCount_ + 1) * length);
  layout_->SetAllNull(rows_.data() + rowCount_ * length);
  blobs_.resize((rowCount_ + 1) * layout_->BlobCount());
  auto& row = posted_[rowCount_];
  for (auto& [column, value] : assigned_) row[column] = std::move(value);
  current_ = rowCount_;
  ++rowCount_;
}

}  // namespace kivo::db
