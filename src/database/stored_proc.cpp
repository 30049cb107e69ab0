/*
 * Calls an executable stored procedure by name and keeps its output row for later reads.
 * SetProcedureName checks the name and builds the execute procedure text. Execute prepares that
 * text through the connection state, runs it with no inputs inside a write transaction, and stores
 * the output buffer together with its layout. ParamValue and ParamAsInteger decode single outputs
 * from that buffer until the next Execute or SetProcedureName.
 */
#include "database/stored_proc.h"

#include "database/connection_state.h"
#include "database/error.h"
#include "database/prepared_statement.h"
#include "database/row_layout.h"

namespace kivo::db {

StoredProc::StoredProc(Connection& connection) : connection_(connection) {}

StoredProc::~StoredProc() = default;

void StoredProc::SetProcedureName(std::string_view name) {
  // The name goes straight into the SQL text, so only letters, digits, _ and $ pass. An empty name
  // fails too.
  bool plain = !name.empty();
  for (char c : name) {
    plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      (c >= '0' && c <= '9') || c == '_' || c == '$');
  }
  if (!plain) throw Error("Invalid procedure name: " + std::string(name));
  name_ = std::string(name);
  sql_ = "execute procedure " + name_;
  // Outputs of the previous procedure are dropped, so they cannot be read under the new name.
  layout_.reset();
  outputs_.clear();
}

void StoredProc::Execute() {
  if (name_.empty()) throw Error("No procedure name is set");
  auto& state = connection_.State();
  // These are cleared before running, so after a failed call the outputs read as missing rather
  // than as the previous call's.
  layout_.reset();
  outputs_.clear();
  state.Run([&] {
    detail::PreparedStatement& statement = state.Statement(sql_, false);
    std::shared_ptr<const detail::RowLayout> layout = statement.Layout();
    // The buffer is sized from the output layout. A procedure with no outputs gets an empty buffer
    // and a null output pointer.
    std::vector<unsigned char> outputs(layout ? layout->MessageLength() : 0);
    state.Write([&](Firebird::ITransaction* transaction) {
      statement.Execute(transaction, {}, outputs.empty() ? nullptr : outputs.data());
    });
    layout_ = std::move(layout);
    outputs_ = std::move(outputs);
  });
}

Value StoredProc::ParamValue(std::size_t index) const {
  // A missing output, including any read before Execute, is a null Value.
  if (!layout_ || index >= layout_->Columns().size()) return {};
  return layout_->Decode(outputs_.data(), index, nullptr);
}

std::int64_t StoredProc::ParamAsInteger(std::size_t index) const {
  // The column name only labels error messages.
  return ValueAsInteger(ParamValue(index), layout_ && index < layout_->Columns().size()
                                               ? layout_->Columns()[index].name
                                               : std::string());
}

}  // namespace kivo::db
