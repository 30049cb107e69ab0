// A Firebird server of a test's own, started through scripts/firebird-server on a free loopback
// port in a temporary folder: for tests that stop or restart the server, which must not disturb
// the server that other test programs share.
#pragma once

#include <string>

#include "database/connection.h"

namespace kivo::test {

class PrivateFirebirdServer {
 public:
  // Starts the server and waits until it accepts connections. Throws std::runtime_error.
  PrivateFirebirdServer();
  // Stops the server and removes its folder.
  ~PrivateFirebirdServer();
  PrivateFirebirdServer(const PrivateFirebirdServer&) = delete;
  PrivateFirebirdServer& operator=(const PrivateFirebirdServer&) = delete;

  // Stops the server and starts it again on the same port; every attachment breaks. After Kill,
  // starts it again.
  void Restart();

  // Ends the server process at once with SIGKILL, as a crash would, and waits until it is gone.
  // Throws std::runtime_error when no server process of this root runs.
  void Kill();

  // Settings for the database `fileName` in the server's database folder.
  db::ConnectionSettings Settings(const std::string& fileName) const;

 private:
  std::string Command(const std::string& action) const;

  std::string root_;
  std::string address_;  // 127.0.0.1/port
  std::string folder_;
  std::string user_;
  std::string password_;
};

}  // namespace kivo::test
