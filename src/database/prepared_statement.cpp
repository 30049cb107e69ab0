/*
 * Prepares one SQL statement on the connection's attachment and runs it with parameter values. The
 * constructor records the statement type and the parameter descriptions. When there are output
 * columns it also builds a shared row layout, and it checks that named markers match the engine's
 * parameter count. Execute and OpenCursor both fill the input message first, then pass its
 * metadata and buffer to the engine.
 */
#include "database/prepared_statement.h"

#include "database/connection_state.h"
#include "database/error.h"

namespace kivo::db::detail {

PreparedStatement::PreparedStatement(ConnectionState& state, std::string_view sql,
                                     bool namedParameters)
    : state_(state) {
  if (namedParameters) {
    // Named markers are rewritten into the text that is actually prepared; otherwise the text is
    // prepared as given.
    parsed_ = ParseSqlParameters(sql);
  } else {
    parsed_.text = std::string(sql);
  }
  auto* status = state.Status();
  handle_ = state.Attachment()->prepare(status, state.ReadTransaction(), 0, parsed_.text.c_str(),
                                        ConnectionState::kDialect,
                                        Firebird::IStatement::PREPARE_PREFETCH_METADATA);
  try {
    type_ = handle_->getType(status);
    Firebird::IMessageMetadata* input = handle_->getInputMetadata(status);
    try {
      parameters_ = DescribeParameters(status, input);
    } catch (...) {
      input->release();
      throw;
    }
    input->release();
    Firebird::IMessageMetadata* output = handle_->getOutputMetadata(status);
    try {
      if (output->getCount(status) > 0) layout_ = std::make_shared<const RowLayout>(status, output);
    } catch (...) {
      output->release();
      throw;
    }
    output->release();
    if (!namedParameters) {
      // Without names, input i takes value i, so positions becomes 0, 1, 2 and so on.
      for (std::size_t i = 0; i < parameters_.size(); ++i) parsed_.positions.push_back(i);
    } else if (parsed_.positions.size() != parameters_.size()) {
      throw Error("The statement has " + std::to_string(parameters_.size()) +
                  " parameters but its text names " + std::to_string(parsed_.positions.size()));
    }
  } catch (...) {
    // A constructor that throws never reaches the destructor, so the handle is released here.
    handle_->release();
    throw;
  }
}

PreparedStatement::~PreparedStatement() {
  // The blocks are cleared before the statement handle is freed.
  blocks_.clear();
  auto* status = state_.CleanupStatus();
  handle_->free(status);
  // free() releases the handle only when it succeeds, so after an error the handle is released
  // here instead.
  if (status->getState() & Firebird::IStatus::STATE_ERRORS) handle_->release();
}

bool PreparedStatement::IsSelect() const {
  return type_ == isc_info_sql_stmt_select || type_ == isc_info_sql_stmt_select_for_upd;
}

bool PreparedStatement::IsDataChange() const {
  return type_ == isc_info_sql_stmt_insert || type_ == isc_info_sql_stmt_update ||
         type_ == isc_info_sql_stmt_delete;
}

bool PreparedStatement::IsDdl() const { return type_ == isc_info_sql_stmt_ddl; }

void PreparedStatement::Execute(Firebird::ITransaction* transaction,
                                std::span<const Value* const> values, unsigned char* output) {
  input_.Fill(state_, parameters_, values);
  // Output metadata goes to the engine only when the caller passes a buffer and the statement has
  // output columns.
  handle_->execute(state_.Status(), transaction, input_.Metadata(), input_.Buffer(),
                   output && layout_ ? layout_->Metadata() : nullptr, output);
}

Firebird::IResultSet* PreparedStatement::OpenCursor(Firebird::ITransaction* transaction,
                                                    std::span<const Value* const> values) {
  input_.Fill(state_, parameters_, values);
  return handle_->openCursor(state_.Status(), transaction, input_.Metadata(), input_.Buffer(),
                             layout_ ? layout_->Metadata() : nullptr, 0);
}

std::uint64_t PreparedStatement::AffectedRecords() {
  return handle_->getAffectedRecords(state_.Status());
}

}  // namespace kivo::db::detail
