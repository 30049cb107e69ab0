// One value of a JSON document. Scalars and strings are held by value; objects and arrays by a
// counted reference, so a document placed inside another belongs to both.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/date_time.h"
#include "request/documents/compact_string.h"
#include "request/documents/error.h"

namespace kivo::json {

enum class Kind : unsigned char { Null, Boolean, Integer, Float, String, DateTime, Date, Time, Object, Array };

class Object;
class Array;
using ObjectPtr = std::shared_ptr<Object>;
using ArrayPtr = std::shared_ptr<Array>;

class Value {
 public:
  Value() noexcept : kind_(Kind::Null) {}
  Value(const Value& other);
  Value(Value&& other) noexcept : kind_(Kind::Null) { MoveFrom(std::move(other)); }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      Reset();
      MoveFrom(std::move(other));
    }
    return *this;
  }
  ~Value() { Reset(); }

  static Value FromBoolean(bool value);
  static Value FromInteger(std::int64_t value);
  static Value FromFloat(double value);
  static Value FromString(std::string_view text);  // text is UTF-8
  // `kind` is DateTime, Date or Time; it decides the text form. A time alone carries the
  // date 1899-12-30, a date alone the time 00:00.
  static Value FromDateTime(const kivo::DateTime& value, Kind kind = Kind::DateTime);
  // A null pointer gives a null value.
  static Value FromObject(ObjectPtr object);
  static Value FromArray(ArrayPtr array);

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  bool IsDateKind() const { return kind_ == Kind::DateTime || kind_ == Kind::Date || kind_ == Kind::Time; }

  // Reads with the rules services rely on: null reads as false, 0 or the empty text; an integer
  // reads as a float; a date kind reads as its text form; any other kind fails with
  // "Invalid class typecast".
  bool GetBoolean() const;
  std::int64_t GetInteger() const;
  double GetFloat() const;
  std::string GetString() const;
  // Null reads as a null pointer.
  ObjectPtr GetObject() const;
  ArrayPtr GetArray() const;

  // Strict reads of a value known to be of the kind; any other kind, null included, fails with
  // "Invalid class typecast".
  bool AsBoolean() const;
  std::int64_t AsInteger() const;
  double AsFloat() const;
  std::string_view AsString() const;
  kivo::DateTime AsDateTime() const;  // any of the three date kinds
  const ObjectPtr& AsObject() const;
  const ArrayPtr& AsArray() const;

 private:
  // Kinds whose payload owns something; the others are 8 plain bytes. Documents create and
  // release values by the million, so the plain case stays inline.
  bool Owns() const { return kind_ == Kind::String || kind_ == Kind::Object || kind_ == Kind::Array; }
  void Reset() noexcept {
    if (Owns()) ReleaseOwned();
    kind_ = Kind::Null;
  }
  void ReleaseOwned() noexcept;
  void CopyFrom(const Value& other);
  // Expects this value to be null; leaves `other` null.
  void MoveFrom(Value&& other) noexcept {
    if (other.Owns()) {
      MoveOwned(std::move(other));
      return;
    }
    std::memcpy(&payload_.integer, &other.payload_.integer, 8);
    kind_ = other.kind_;
    other.kind_ = Kind::Null;
  }
  void MoveOwned(Value&& other) noexcept;

  // 16 bytes and a kind: a member costs 40 bytes with its name.
  union Payload {
    Payload() noexcept {}
    ~Payload() {}
    bool boolean;
    std::int64_t integer;
    double number;
    std::int64_t moment;  // milliseconds since 1970-01-01 00:00, zone-free
    CompactString text;
    ObjectPtr object;
    ArrayPtr array;
  } payload_;
  Kind kind_;
};

// A member of an object: its name as first written and its value.
struct Member {
  CompactString name;
  Value value;
};

}  // namespace kivo::json
