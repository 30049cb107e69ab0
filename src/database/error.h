// The one exception type of the data-access layer.
#pragma once

#include <stdexcept>
#include <string>

namespace kivo::db {

// A database failure. The message is the text the client or the log must show: the server's own
// message for errors the database reports, the layer's own text otherwise.
class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, long code = 0, bool connectionLost = false)
      : std::runtime_error(message), code_(code), connectionLost_(connectionLost) {}

  // Firebird's first error code (an isc_ number); 0 for the layer's own errors.
  long Code() const { return code_; }
  // The connection broke: it has been closed and the next operation opens it again.
  bool ConnectionLost() const { return connectionLost_; }

 private:
  long code_;
  bool connectionLost_;
};

}  // namespace kivo::db
