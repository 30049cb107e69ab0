// A connection to one Firebird database, as each request-handling module holds one.
#pragma once

#include <memory>
#include <string>

namespace kivo::db {

namespace detail {
class ConnectionState;
}

struct ConnectionSettings {
  // A file path opens the database in the embedded engine; "host:path" or "host/port:path"
  // reaches a server.
  std::string database;
  std::string user;
  std::string password;
  // "UTF8" or "UNICODE_FSS" (letter case ignored); empty means "UTF8".
  std::string charset;
  // The client library to load; empty: the system's libfbclient.so.2.
  std::string clientLibrary;
};

// One attachment in SQL dialect 1 with the settings' user, password and character set.
//
// Every operation of a Query, ArrayExecution, StoredProc or TransactionScope on a closed
// connection opens it first, so a connection whose opening failed tries again on its next use.
// When the database reports that the connection broke (server restarted, network cut), the
// operation that met the break fails with the database's message, the connection is closed, and
// the next operation opens it again.
//
// Not thread-safe: one thread uses a connection at a time.
class Connection {
 public:
  explicit Connection(ConnectionSettings settings);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens the connection unless it is open. Throws Error with the database's message, or
  // "Cannot load client library: ..." when the client library cannot be loaded.
  void Open();
  // Closes the connection; an active TransactionScope is rolled back. Never throws.
  void Close();
  bool IsOpen() const;

  const ConnectionSettings& Settings() const;

  // The layer's own state, for Query and its siblings.
  detail::ConnectionState& State() { return *state_; }

 private:
  std::unique_ptr<detail::ConnectionState> state_;
};

}  // namespace kivo::db
