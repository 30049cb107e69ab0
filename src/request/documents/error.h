// The one exception type of the JSON documents: its message is exactly the text a client sees in
// the `error` member of a failure reply.
#pragma once

#include <stdexcept>
#include <string>

namespace kivo::json {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised when a value is read as a kind it does not hold.
inline constexpr const char* kInvalidTypecast = "Invalid class typecast";

}  // namespace kivo::json
