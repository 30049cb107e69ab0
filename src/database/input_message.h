// The input message of a statement: the parameter values laid out as the engine reads them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "database/firebird_api.h"
#include "database/value.h"

namespace kivo::db::detail {

class ConnectionState;

// A parameter as the engine describes it after preparing.
struct ParameterInfo {
  unsigned type = 0;  // SQL_* without the nullable bit
  int subType = 0;
  unsigned length = 0;
  int scale = 0;
  unsigned charset = 0;
};

std::vector<ParameterInfo> DescribeParameters(Firebird::ThrowStatusWrapper* status,
                                              Firebird::IMessageMetadata* metadata);

// Each value goes in its own type (integer, double, UTF-8 text in the connection's character set,
// timestamp, Boolean) and the engine converts it to the parameter's type, as it would convert a
// literal. A Boolean goes as a Boolean to a Boolean parameter, as "T"/"F" to a text parameter and
// as 1/0 otherwise. A null goes in the parameter's own type with the null flag set.
class InputMessage {
 public:
  InputMessage() = default;
  ~InputMessage();
  InputMessage(const InputMessage&) = delete;
  InputMessage& operator=(const InputMessage&) = delete;

  // Lays out and fills the message for `values`, one per parameter of `parameters`. The layout of
  // the previous call is reused when the values have the same kinds and fit its text sizes.
  void Fill(ConnectionState& state, const std::vector<ParameterInfo>& parameters,
            std::span<const Value* const> values);

  // Null when the statement has no parameters.
  Firebird::IMessageMetadata* Metadata() const { return metadata_; }
  unsigned char* Buffer() { return buffer_.empty() ? nullptr : buffer_.data(); }

 private:
  void Layout(ConnectionState& state, const std::vector<ParameterInfo>& parameters);

  std::vector<std::uint32_t> signature_;
  std::vector<std::uint32_t> wanted_;
  Firebird::IMessageMetadata* metadata_ = nullptr;
  std::vector<unsigned> offsets_;
  std::vector<unsigned> nullOffsets_;
  std::vector<unsigned char> buffer_;
};

}  // namespace kivo::db::detail
