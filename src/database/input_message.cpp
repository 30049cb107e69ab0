/*
 * Lays out and fills the buffer from which the engine reads a statement's parameters. Each value
 * is reduced to a slot signature: a kind in the high 16 bits and a text capacity in the low 16,
 * chosen from the value and the parameter's description. Fill compares these signatures with those
 * of the current layout and calls Layout only when they differ. Layout builds message metadata and
 * records each field's data and null-flag offsets, which Fill uses to copy the values in.
 */
#include "database/input_message.h"

#include <cstdint>
#include <cstring>

#include "database/connection_state.h"
#include "database/error.h"
#include "database/firebird_time.h"

namespace kivo::db::detail {
namespace {

// How a value travels; the low 16 bits of a slot's signature hold its text capacity.
enum SlotKind : std::uint32_t {
  kNullSlot = 1,
  kInt32Slot,
  kIntegerSlot,
  kFloatSlot,
  kTextSlot,
  kTimestampSlot,
  kBooleanSlot,
};

// Capacity never exceeds this, which also keeps it within the 16 bits a signature has for it.
constexpr unsigned kMaxTextBytes = 32765;

bool IsText(unsigned type) { return type == SQL_TEXT || type == SQL_VARYING; }

// The room given to a text of `bytes` bytes: the parameter's own size when it fits, so that one
// layout serves every value of a column, else the next power of two.
unsigned TextCapacity(const ParameterInfo& parameter, std::size_t bytes) {
  // For a VARCHAR of 40 bytes, a 10-byte value gets 40. A 100-byte value, or any value for a
  // non-text parameter, gets the next power of two from 16, here 128. A 20000-byte value gets
  // 32765 rather than 32768.
  if (IsText(parameter.type) && bytes <= parameter.length && parameter.length > 0)
    return parameter.length;
  if (bytes > kMaxTextBytes) throw Error("A text parameter is longer than 32765 bytes");
  unsigned capacity = 16;
  while (capacity < bytes) capacity *= 2;
  return capacity < kMaxTextBytes ? capacity : kMaxTextBytes;
}

// Slot(kTextSlot, 128) is (5 << 16) | 128, so comparing signatures compares kind and capacity at
// once.
std::uint32_t Slot(SlotKind kind, unsigned capacity = 0) { return (kind << 16) | capacity; }

// Integers that fit go as 32-bit ones, the engine's own type for INTEGER columns (and the only
// integer type of dialect 1), so that the common case needs no conversion.
SlotKind IntegerSlot(std::int64_t value) {
  // 3000000000 lies outside the 32-bit range and goes as a 64-bit integer; -5 goes as a 32-bit
  // one.
  return value >= INT32_MIN && value <= INT32_MAX ? kInt32Slot : kIntegerSlot;
}

// A null takes the slot a value of the parameter's own type would take, so that nulls here and
// there in a batch do not change the layout (each change costs a new message format).
std::uint32_t NullSlot(const ParameterInfo& parameter) {
  switch (parameter.type) {
    // Only unscaled integers keep an integer slot; a scaled one, like any type without a case,
    // gets kNullSlot, for which Layout copies the parameter's own description.
    case SQL_LONG: return parameter.scale == 0 ? Slot(kInt32Slot) : Slot(kNullSlot);
    case SQL_INT64: return parameter.scale == 0 ? Slot(kIntegerSlot) : Slot(kNullSlot);
    case SQL_DOUBLE: return Slot(kFloatSlot);
    case SQL_TEXT:
    case SQL_VARYING: return Slot(kTextSlot, TextCapacity(parameter, 0));
    case SQL_TIMESTAMP: return Slot(kTimestampSlot);
    case SQL_BOOLEAN: return Slot(kBooleanSlot);
    default: return Slot(kNullSlot);
  }
}

std::uint32_t SlotFor(const ParameterInfo& parameter, const Value& value) {
  switch (value.index()) {
    case 0: return NullSlot(parameter);
    case 1: return Slot(IntegerSlot(std::get<std::int64_t>(value)));
    case 2: return Slot(kFloatSlot);
    case 3: return Slot(kTextSlot, TextCapacity(parameter, std::get<std::string>(value).size()));
    case 4: return Slot(kTimestampSlot);
    default:
      // The Boolean value lands here: it goes as a Boolean to a Boolean parameter, as a one-byte
      // text to a text parameter, and otherwise as a 32-bit integer.
      if (parameter.type == SQL_BOOLEAN) return Slot(kBooleanSlot);
      if (IsText(parameter.type)) return Slot(kTextSlot, TextCapacity(parameter, 1));
      return Slot(kInt32Slot);
  }
}

}  // namespace

std::vector<ParameterInfo> DescribeParameters(Firebird::ThrowStatusWrapper* status,
                                              Firebird::IMessageMetadata* metadata) {
  unsigned count = metadata->getCount(status);
  std::vector<ParameterInfo> parameters(count);
  for (unsigned i = 0; i < count; ++i) {
    ParameterInfo& p = parameters[i];
    // Clearing the low bit drops the engine's nullable flag from the type code, so nullable and
    // non-nullable columns of one type match the same cases.
    p.type = metadata->getType(status, i) & ~1u;
    p.subType = metadata->getSubType(status, i);
    p.length = metadata->getLength(status, i);
    p.scale = metadata->getScale(status, i);
    p.charset = metadata->getCharSet(status, i);
  }
  return parameters;
}

InputMessage::~InputMessage() {
  if (metadata_) metadata_->release();
}

void InputMessage::Layout(ConnectionState& state, const std::vector<ParameterInfo>& parameters) {
  auto* status = state.Status();
  unsigned count = static_cast<unsigned>(parameters.size());
  Firebird::IMetadataBuilder* builder = state.Master()->getMetadataBuilder(status, count);
  Firebird::IMessageMetadata* metadata = nullptr;
  try {
    for (unsigned i = 0; i < count; ++i) {
      std::uint32_t slot = wanted_[i];
      switch (slot >> 16) {
        case kNullSlot: {
          const ParameterInfo& p = parameters[i];
          if (p.type == SQL_NULL || p.length == 0) {
            // A parameter of no type of its own ("? is null"): any type carries the null flag.
            builder->setType(status, i, SQL_VARYING);
            builder->setLength(status, i, 1);
            break;
          }
          builder->setType(status, i, p.type);
          builder->setSubType(status, i, p.subType);
          builder->setLength(status, i, p.length);
          builder->setScale(status, i, p.scale);
          builder->setCharSet(status, i, p.charset);
          break;
        }
        case kInt32Slot:
          builder->setType(status, i, SQL_LONG);
          builder->setLength(status, i, sizeof(ISC_LONG));
          builder->setScale(status, i, 0);
          break;
        case kIntegerSlot:
          builder->setType(status, i, SQL_INT64);
          builder->setLength(status, i, sizeof(ISC_INT64));
          builder->setScale(status, i, 0);
          break;
        case kFloatSlot:
          builder->setType(status, i, SQL_DOUBLE);
          builder->setLength(status, i, sizeof(double));
          break;
        case kTextSlot:
          builder->setType(status, i, SQL_VARYING);
          builder->setLength(status, i, slot & 0xFFFF);
          // Text is declared in the connection's character set rather than the parameter's, and
          // the engine converts it.
          builder->setCharSet(status, i, state.CharsetId());
          break;
        case kTimestampSlot:
          builder->setType(status, i, SQL_TIMESTAMP);
          builder->setLength(status, i, sizeof(ISC_TIMESTAMP));
          break;
        case kBooleanSlot:
          builder->setType(status, i, SQL_BOOLEAN);
          builder->setLength(status, i, sizeof(FB_BOOLEAN));
          break;
      }
    }
    metadata = builder->getMetadata(status);
    builder->release();
    builder = nullptr;
    std::vector<unsigned> offsets(count), nullOffsets(count);
    for (unsigned i = 0; i < count; ++i) {
      offsets[i] = metadata->getOffset(status, i);
      nullOffsets[i] = metadata->getNullOffset(status, i);
    }
    buffer_.assign(metadata->getMessageLength(status), 0);
    offsets_ = std::move(offsets);
    nullOffsets_ = std::move(nullOffsets);
  } catch (...) {
    if (builder) builder->release();
    if (metadata) metadata->release();
    // Clearing the signature forces the next Fill to lay out again instead of reusing offsets that
    // may not match the kept metadata.
    signature_.clear();
    throw;
  }
  // The old metadata is released only after the new layout has fully succeeded.
  if (metadata_) metadata_->release();
  metadata_ = metadata;
  signature_ = wanted_;
}

void InputMessage::Fill(ConnectionState& state, const std::vector<ParameterInfo>& parameters,
                        std::span<const Value* const> values) {
  std::size_t count = parameters.size();
  // With no parameters nothing is laid out or written.
  if (count == 0) return;
  wanted_.resize(count);
  for (std::size_t i = 0; i < count; ++i) wanted_[i] = SlotFor(parameters[i], *values[i]);
  // One text longer than its capacity, or an integer moving between the 32- and 64-bit forms,
  // changes the signature and forces a new layout.
  if (wanted_ != signature_ || !metadata_) Layout(state, parameters);

  unsigned char* buffer = buffer_.data();
  for (std::size_t i = 0; i < count; ++i) {
    const Value& value = *values[i];
    unsigned char* data = buffer + offsets_[i];
    // The engine reads -1 in the null-flag field as null; the data bytes of a null are left
    // untouched.
    short null = IsNull(value) ? -1 : 0;
    std::memcpy(buffer + nullOffsets_[i], &null, sizeof null);
    if (null) continue;
    switch (signature_[i] >> 16) {
      case kInt32Slot: {
        ISC_LONG number = std::holds_alternative<bool>(value)
                              ? (std::get<bool>(value) ? 1 : 0)
                              : static_cast<ISC_LONG>(std::get<std::int64_t>(value));
        std::memcpy(data, &number, sizeof number);
        break;
      }
      case kIntegerSlot: {
        ISC_INT64 number = std::holds_alternative<bool>(value)
                               ? (std::get<bool>(value) ? 1 : 0)
                               : std::get<std::int64_t>(value);
        std::memcpy(data, &number, sizeof number);
        break;
      }
      case kFloatSlot: {
        double number = std::get<double>(value);
        std::memcpy(data, &number, sizeof number);
        break;
      }
      case kTextSlot: {
        std::string_view text = std::holds_alternative<bool>(value)
                                    ? std::string_view(std::get<bool>(value) ? "T" : "F")
                                    : std::string_view(std::get<std::string>(value));
        // The text fits because its slot's capacity was chosen from its length; a two-byte length
        // prefix precedes the bytes, as SQL_VARYING expects.
        unsigned short length = static_cast<unsigned short>(text.size());
        std::memcpy(data, &length, sizeof length);
        std::memcpy(data + sizeof length, text.data(), text.size());
        break;
      }
      case kTimestampSlot: {
        const DateTime& moment = std::get<DateTime>(value);
        ISC_TIMESTAMP stamp{EncodeDate(moment), EncodeTime(moment)};
        std::memcpy(data, &stamp, sizeof stamp);
        break;
      }
      case kBooleanSlot: {
        FB_BOOLEAN flag = std::get<bool>(value) ? FB_TRUE : FB_FALSE;
        std::memcpy(data, &flag, sizeof flag);
        break;
      }
    }
  }
}

}  // namespace kivo::db::detail
