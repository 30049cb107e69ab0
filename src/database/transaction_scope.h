// An explicit transaction for the work of one service.
#pragma once

#include "database/connection.h"

namespace kivo::db {

// While a scope lives, every statement on its connection (reads included) runs in the scope's
// read-write read-committed transaction instead of being committed at once. Commit ends it;
// destroying an uncommitted scope rolls it back. One scope per connection at a time.
//
// When the connection breaks inside a scope, the transaction is lost: every operation on the
// connection then fails with the break's message until the scope is destroyed, rather than
// carrying on outside the transaction.
class TransactionScope {
 public:
  // Opens the connection if needed and starts the transaction. Throws Error.
  explicit TransactionScope(Connection& connection);
  ~TransactionScope();
  TransactionScope(const TransactionScope&) = delete;
  TransactionScope& operator=(const TransactionScope&) = delete;

  // Commits; the connection goes back to committing each statement at once. Throws Error, and
  // the scope then still rolls back when destroyed.
  void Commit();

 private:
  Connection& connection_;
  bool active_ = false;
};

}  // namespace kivo::db
