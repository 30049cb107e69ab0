/*
 * Manages one Firebird attachment: opening it, a read transaction that stays open, write
 * transactions, the transaction of an explicit scope, and two caches of prepared statements keyed
 * by SQL text. Each operation passes through Run, which calls BeginOperation to reopen a closed
 * attachment and trim the cache, and Translate to turn engine exceptions into Error. Translate
 * also drops the attachment when the status reports a lost connection. Close attempts an orderly
 * commit, rollback and detach, and Drop then releases whatever is still held, so neither throws.
 * Losing or closing the attachment during a scope sets scopeLostMessage_, and every operation
 * fails until the scope is rolled back.
 */
#include "database/connection_state.h"

#include <cstring>
#include <vector>

#include "common/text.h"
#include "database/client_library_internal.h"
#include "database/prepared_statement.h"

namespace kivo::db::detail {
namespace {

// Statements kept per connection before the cache starts over. Services build some texts with a
// varying number of placeholders, so the cache is bounded.
constexpr std::size_t kStatementCacheLimit = 256;

// Reads never write: a read-only read-committed transaction is cheap and holds nothing back.
constexpr unsigned char kReadTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                      isc_tpb_rec_version, isc_tpb_nowait};
// Unlike reads, which use nowait, writes wait for conflicting locks.
constexpr unsigned char kWriteTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                       isc_tpb_rec_version, isc_tpb_wait};

// Errors after which the attachment is of no further use.
constexpr long kConnectionLostCodes[] = {
    isc_network_error, isc_net_read_err,      isc_net_write_err, isc_conn_lost,
    isc_lost_db_connection, isc_att_shutdown, isc_shutdown,      isc_shutdown_timeout,
    isc_bad_db_handle,
};

unsigned CharsetIdFor(const std::string& charset) {
  // Empty or UTF8 maps to 4 and UNICODE_FSS to 3; any other name throws before an attachment is
  // attempted.
  if (charset.empty() || EqualsIgnoreAsciiCase(charset, "UTF8")) return 4;
  if (EqualsIgnoreAsciiCase(charset, "UNICODE_FSS")) return 3;
  throw Error("Unsupported connection character set: " + charset);
}

// A CheckStatusWrapper records errors instead of throwing, so callers test its state after each
// cleanup call.
bool Failed(const Firebird::CheckStatusWrapper& status) {
  return (status.getState() & Firebird::IStatus::STATE_ERRORS) != 0;
}

}  // namespace

std::string StatusMessage(Firebird::IMaster* master, const Firebird::IStatus* status) {
  // The buffer grows fourfold while the message fills it (4096, 16384, 65536, 262144, 1048576). At
  // 1<<20 bytes the message is returned even if it was cut short.
  std::vector<char> buffer(4096);
  auto* util = master->getUtilInterface();
  for (;;) {
    unsigned length = util->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size()),
                                         const_cast<Firebird::IStatus*>(status));
    // A length at least one below the buffer size means the text fit along with its terminator.
    if (length + 1 < buffer.size() || buffer.size() >= 1 << 20) {
      std::string message(buffer.data(), std::min<std::size_t>(length, buffer.size()));
      while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
      return message;
    }
    buffer.resize(buffer.size() * 4);
  }
}

bool HasErrorCode(const Firebird::IStatus* status, long code) {
  const intptr_t* vector = const_cast<Firebird::IStatus*>(status)->getErrors();
  // Walk the clusters: isc_arg_gds <code>, isc_arg_string <text>, ...; isc_arg_cstring has two.
  while (vector && *vector != isc_arg_end) {
    intptr_t kind = vector[0];
    if (kind == isc_arg_gds && vector[1] == code) return true;
    // Each cluster is a kind and one value; isc_arg_cstring carries a length and a pointer, so it
    // spans three entries.
    vector += (kind == isc_arg_cstring) ? 3 : 2;
  }
  return false;
}

bool NamesRemoteDatabase(std::string_view database) {
  for (std::string_view protocol : {"inet://", "inet4://", "inet6://", "wnet://", "xnet://"}) {
    if (StartsWithIgnoreAsciiCase(database, protocol)) return true;
  }
  // "\\\\" is two backslashes, the start of a share name.
  if (database.starts_with("\\\\")) return true;
  std::size_t colon = database.find(':');
  // "srv:/db/a.fdb" has its colon at 3 and starts with 's', so it is remote. "C:\\a.fdb" has its
  // colon at 1 and "/var/a.fdb" has none, so both are local.
  if (colon == std::string_view::npos || colon <= 1) return false;  // no host, or a drive letter
  char first = database.front();
  return first != '/' && first != '\\' && first != '.';
}

bool IsConnectionLost(const Firebird::IStatus* status) {
  for (long code : kConnectionLostCodes) {
    if (HasErrorCode(status, code)) return true;
  }
  return false;
}

ConnectionState::ConnectionState(ConnectionSettings settings) : settings_(std::move(settings)) {}

ConnectionState::~ConnectionState() { Close(); }

void ConnectionState::Open() {
  // Opening an open connection does nothing.
  if (attachment_) return;
  // The setup runs once, and master_ is assigned last, so if CharsetIdFor throws the next Open
  // repeats the whole setup.
  if (!master_) {
    Firebird::IMaster* master = MasterInterface(settings_.clientLibrary);
    charsetId_ = CharsetIdFor(settings_.charset);
    remote_ = NamesRemoteDatabase(settings_.database);
    statusObject_.reset(master->getStatus());
    cleanupStatusObject_.reset(master->getStatus());
    status_.emplace(statusObject_.get());
    cleanupStatus_.emplace(cleanupStatusObject_.get());
    master_ = master;
  }
  Firebird::IXpbBuilder* dpb = nullptr;
  Firebird::IProvider* provider = nullptr;
  try {
    // Each call given Status() throws FbException on failure; the catch below turns it into Error.
    dpb = master_->getUtilInterface()->getXpbBuilder(Status(), Firebird::IXpbBuilder::DPB,
                                                     nullptr, 0);
    dpb->insertString(Status(), isc_dpb_user_name, settings_.user.c_str());
    dpb->insertString(Status(), isc_dpb_password, settings_.password.c_str());
    std::string charset = settings_.charset.empty() ? "UTF8" : ToUpperAscii(settings_.charset);
    dpb->insertString(Status(), isc_dpb_lc_ctype, charset.c_str());
    dpb->insertInt(Status(), isc_dpb_sql_dialect, kDialect);
    provider = master_->getDispatcher();
    attachment_ = provider->attachDatabase(Status(), settings_.database.c_str(),
                                           dpb->getBufferLength(Status()), dpb->getBuffer(Status()));
    // The provider and the builder are released on success here and on failure in the catch.
    provider->release();
    dpb->dispose();
  } catch (const Firebird::FbException& e) {
    if (provider) provider->release();
    if (dpb) dpb->dispose();
    attachment_ = nullptr;
    // The error code is the first cluster's code when that cluster is isc_arg_gds, and 0
    // otherwise.
    throw Error(StatusMessage(master_, e.getStatus()),
                e.getStatus()->getErrors()[0] == isc_arg_gds ? e.getStatus()->getErrors()[1] : 0);
  }
}

void ConnectionState::Close() noexcept {
  // Closing during a scope marks the scope as lost, so later operations cannot run outside its
  // transaction.
  if (scopeActive_ && scopeLostMessage_.empty()) scopeLostMessage_ = "The connection was closed";
  if (!attachment_) {
    Drop();
    return;
  }
  // A clean goodbye when the server is there; Drop copes with whatever is left.
  statements_.clear();
  rawStatements_.clear();
  if (readTransaction_) {
    readTransaction_->commit(CleanupStatus());
    // On failure the pointer is kept, so Drop rolls the transaction back and releases it.
    if (!Failed(*cleanupStatus_)) readTransaction_ = nullptr;
  }
  if (scopeTransaction_) {
    scopeTransaction_->rollback(CleanupStatus());
    if (!Failed(*cleanupStatus_)) scopeTransaction_ = nullptr;
  }
  attachment_->detach(CleanupStatus());
  // If detaching failed, attachment_ stays set, and Drop detaches again, then releases it.
  if (!Failed(*cleanupStatus_)) attachment_ = nullptr;
  Drop();
}

void ConnectionState::Drop() noexcept {
  // Cached statements are freed before the transactions and the attachment they depend on.
  statements_.clear();
  rawStatements_.clear();
  if (readTransaction_) {
    ReleaseTransaction(readTransaction_);
    readTransaction_ = nullptr;
  }
  if (scopeTransaction_) {
    ReleaseTransaction(scopeTransaction_);
    scopeTransaction_ = nullptr;
  }
  if (attachment_) {
    attachment_->detach(CleanupStatus());
    if (Failed(*cleanupStatus_)) attachment_->release();
    attachment_ = nullptr;
  }
}

Firebird::CheckStatusWrapper* ConnectionState::CleanupStatus() {
  // Clears the previous call's error, so Failed reflects only the next call.
  cleanupStatus_->init();
  return &*cleanupStatus_;
}

void ConnectionState::BeginOperation() {
  // The thrown Error carries the lost flag, as it does when the connection first broke.
  if (scopeActive_ && !scopeLostMessage_.empty()) throw Error(scopeLostMessage_, 0, true);
  if (!attachment_) Open();
  // The limit is exceeded at 257 statements across both maps; the whole cache is then cleared, not
  // just the oldest entries.
  if (statements_.size() + rawStatements_.size() > kStatementCacheLimit) {
    // No statement is in use between operations, so the whole cache may go.
    statements_.clear();
    rawStatements_.clear();
  }
}

Error ConnectionState::Translate(const Firebird::FbException& exception) {
  const Firebird::IStatus* status = exception.getStatus();
  std::string message = StatusMessage(master_, status);
  const intptr_t* errors = const_cast<Firebird::IStatus*>(status)->getErrors();
  long code = (errors && errors[0] == isc_arg_gds) ? static_cast<long>(errors[1]) : 0;
  bool lost = IsConnectionLost(status);
  if (lost) {
    if (scopeActive_ && scopeLostMessage_.empty()) scopeLostMessage_ = message;
    // Dropping here means the next operation reopens the connection.
    Drop();
  }
  return Error(message, code, lost);
}

PreparedStatement& ConnectionState::Statement(std::string_view sql, bool namedParameters) {
  // Two maps keep named-parameter and raw texts apart, because the same text can be prepared
  // either way.
  StatementMap& map = namedParameters ? statements_ : rawStatements_;
  if (auto found = map.find(sql); found != map.end()) return *found->second;
  auto statement = std::make_unique<PreparedStatement>(*this, sql, namedParameters);
  PreparedStatement& result = *statement;
  // The key is a copy of the text; the returned reference stays valid until the entry is erased or
  // the map is cleared.
  map.emplace(std::string(sql), std::move(statement));
  return result;
}

void ConnectionState::ForgetStatement(std::string_view sql, bool namedParameters) {
  StatementMap& map = namedParameters ? statements_ : rawStatements_;
  if (auto found = map.find(sql); found != map.end()) map.erase(found);
}

Firebird::ITransaction* ConnectionState::ReadTransaction() {
  // Inside a scope, reads use the scope's transaction and so see its uncommitted writes.
  if (scopeTransaction_) return scopeTransaction_;
  if (!readTransaction_)
    readTransaction_ = attachment_->startTransaction(Status(), sizeof kReadTpb, kReadTpb);
  return readTransaction_;
}

Firebird::ITransaction* ConnectionState::StartWriteTransaction() {
  return attachment_->startTransaction(Status(), sizeof kWriteTpb, kWriteTpb);
}

void ConnectionState::ReleaseTransaction(Firebird::ITransaction* transaction) noexcept {
  transaction->rollback(CleanupStatus());
  // The transaction is released explicitly only when the rollback failed, the same pattern Drop
  // uses for the attachment.
  if (Failed(*cleanupStatus_)) transaction->release();
}

void ConnectionState::ExecuteImmediate(std::string_view sql) {
  // The copy provides the terminated string that execute needs.
  std::string text(sql);
  Write([&](Firebird::ITransaction* transaction) {
    attachment_->execute(Status(), transaction, 0, text.c_str(), kDialect, nullptr, nullptr,
                         nullptr, nullptr);
  });
}

void ConnectionState::BeginScope() {
  // Only one scope may be active per connection.
  if (scopeActive_) throw Error("A transaction is already active on this connection");
  // If starting the transaction throws, scopeActive_ stays false.
  scopeTransaction_ = StartWriteTransaction();
  scopeActive_ = true;
  scopeLostMessage_.clear();
}

void ConnectionState::CommitScope() {
  if (!scopeTransaction_) throw Error("No transaction is active on this connection");
  // If commit throws, the transaction and scopeActive_ remain, so the scope still has to be rolled
  // back.
  scopeTransaction_->commit(Status());
  scopeTransaction_ = nullptr;
  scopeActive_ = false;
}

void ConnectionState::RollbackScope() noexcept {
  if (scopeTransaction_) {
    ReleaseTransaction(scopeTransaction_);
    scopeTransaction_ = nullptr;
  }
  scopeActive_ = false;
  // Clearing the lost message lets operations run again once the scope has ended.
  scopeLostMessage_.clear();
}

}  // namespace kivo::db::detail
