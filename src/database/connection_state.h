// The inside of a Connection: the attachment, its transactions and its prepared statements.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "database/connection.h"
#include "database/error.h"
#include "database/firebird_api.h"

namespace kivo::db::detail {

class PreparedStatement;

// Heterogeneous lookup of statements by their text.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using StatementMap =
    std::unordered_map<std::string, std::unique_ptr<PreparedStatement>, TextHash, std::equal_to<>>;

class ConnectionState {
 public:
  // The SQL dialect of every statement.
  static constexpr unsigned kDialect = 1;

  explicit ConnectionState(ConnectionSettings settings);
  ~ConnectionState();
  ConnectionState(const ConnectionState&) = delete;
  ConnectionState& operator=(const ConnectionState&) = delete;

  const ConnectionSettings& Settings() const { return settings_; }
  bool IsOpen() const { return attachment_ != nullptr; }
  // The database is reached through a server rather than opened by the embedded engine: every
  // call is then a round trip.
  bool IsRemote() const { return remote_; }
  void Open();
  void Close() noexcept;

  // Runs one operation of the layer: opens the connection when it is closed, turns the engine's
  // errors into Error, and closes the connection when an error says it broke. Everything below
  // is only used inside Run.
  template <class Work>
  decltype(auto) Run(Work&& work) {
    BeginOperation();
    try {
      return work();
    } catch (const Firebird::FbException& e) {
      throw Translate(e);
    }
  }

  Firebird::ThrowStatusWrapper* Status() { return &*status_; }
  Firebird::IMaster* Master() { return master_; }
  Firebird::IAttachment* Attachment() { return attachment_; }
  // The character set id of the connection: text parameters are sent in it.
  unsigned CharsetId() const { return charsetId_; }

  // The statement prepared from `sql`, prepared on first use and kept until the connection closes.
  // `namedParameters`: `sql` holds :name parameters; otherwise it holds the engine's own "?".
  PreparedStatement& Statement(std::string_view sql, bool namedParameters = true);
  // Frees a statement that must not stay prepared (schema changes).
  void ForgetStatement(std::string_view sql, bool namedParameters = true);

  // The transaction reads run in: the active scope's, or a read-only read-committed one that
  // stays open with the connection.
  Firebird::ITransaction* ReadTransaction();
  // A new read-write read-committed transaction. The caller commits it or hands it to
  // ReleaseTransaction.
  Firebird::ITransaction* StartWriteTransaction();
  // Rolls back and releases `transaction` without throwing.
  void ReleaseTransaction(Firebird::ITransaction* transaction) noexcept;

  // Runs `work(transaction)` in the active scope's transaction, or in a transaction of its own
  // that is committed when `work` returns and rolled back when it throws.
  template <class Work>
  void Write(Work&& work) {
    if (scopeTransaction_) {
      work(scopeTransaction_);
      return;
    }
    Firebird::ITransaction* transaction = StartWriteTransaction();
    try {
      work(transaction);
      transaction->commit(Status());
    } catch (...) {
      ReleaseTransaction(transaction);
      throw;
    }
  }

  // Executes `sql` (no parameters, no results) through Write without keeping it prepared.
  void ExecuteImmediate(std::string_view sql);

  // The explicit transaction of a TransactionScope.
  bool InScope() const { return scopeActive_; }
  void BeginScope();
  void CommitScope();
  void RollbackScope() noexcept;

  // An error status for cleanups that must not throw; reset before each use.
  Firebird::CheckStatusWrapper* CleanupStatus();

 private:
  void BeginOperation();
  Error Translate(const Firebird::FbException& exception);
  // Forgets the attachment and everything that hangs on it, without asking the server anything
  // that could fail; used when the connection broke and by Close.
  void Drop() noexcept;

  ConnectionSettings settings_;
  unsigned charsetId_ = 0;
  bool remote_ = false;
  Firebird::IMaster* master_ = nullptr;
  struct StatusDisposer {
    void operator()(Firebird::IStatus* status) const { status->dispose(); }
  };
  std::unique_ptr<Firebird::IStatus, StatusDisposer> statusObject_;
  std::unique_ptr<Firebird::IStatus, StatusDisposer> cleanupStatusObject_;
  std::optional<Firebird::ThrowStatusWrapper> status_;
  std::optional<Firebird::CheckStatusWrapper> cleanupStatus_;
  Firebird::IAttachment* attachment_ = nullptr;
  Firebird::ITransaction* readTransaction_ = nullptr;
  Firebird::ITransaction* scopeTransaction_ = nullptr;
  bool scopeActive_ = false;
  // Set when the scope's transaction was lost with the connection: every operation until the
  // scope ends fails with this message instead of silently continuing outside the transaction.
  std::string scopeLostMessage_;
  StatementMap statements_;
  StatementMap rawStatements_;
};

// Whether a database name reaches a server: "host:path", "host/port:path", "inet://...", a
// Windows share; and not a plain path, which the embedded engine opens ("C:\\..." included).
bool NamesRemoteDatabase(std::string_view database);

// The full message of `status` as the engine formats it, lines joined by "\n".
std::string StatusMessage(Firebird::IMaster* master, const Firebird::IStatus* status);
// Whether `status` holds the error `code`.
bool HasErrorCode(const Firebird::IStatus* status, long code);
// Whether `status` says the connection broke.
bool IsConnectionLost(const Firebird::IStatus* status);

}  // namespace kivo::db::detail
