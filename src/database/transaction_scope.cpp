/*
 * Starts, commits and rolls back the connection state's scope transaction. active_ becomes true
 * once the start succeeds and false once a commit succeeds, and the destructor rolls back only
 * while it is true.
 */
#include "database/transaction_scope.h"

#include "database/connection_state.h"

namespace kivo::db {

TransactionScope::TransactionScope(Connection& connection) : connection_(connection) {
  auto& state = connection_.State();
  state.Run([&] { state.BeginScope(); });
  active_ = true;
}

TransactionScope::~TransactionScope() {
  if (active_) connection_.State().RollbackScope();
}

void TransactionScope::Commit() {
  auto& state = connection_.State();
  state.Run([&] { state.CommitScope(); });
  active_ = false;
}

}  // namespace kivo::db
