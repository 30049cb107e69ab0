// One value of a JSON document. Scalars and strings are held by value; objects and arrays by a
// counted reference, so a document placed inside another belongs to both.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "common/date_time.h"
#include "request/documents/error.h"

namespace kivo::json {

enum class Kind { Null, Boolean, Integer, Float, String, DateTime, Date, Time, Object, Array };

class Object;
class Array;
using ObjectPtr = std::shared_ptr<Object>;
using ArrayPtr = std::shared_ptr<Array>;

class Value {
 public:
  Value() = default;  // null

  static Value FromBoolean(bool value);
  static Value FromInteger(std::int64_t value);
  static Value FromFloat(double value);
  static Value FromString(std::string_view text);  // text is UTF-8
  static Value FromString(std::string&& text);
  // `kind` is DateTime, Date or Time; it decides the text form. A time alone carries the
  // date 1899-12-30, a date alone the time 00:00.
  static Value FromDateTime(const kivo::DateTime& value, Kind kind = Kind::DateTime);
  // A null pointer gives a null value.
  static Value FromObject(ObjectPtr object);
  static Value FromArray(ArrayPtr array);

  Kind kind() const;
  bool IsNull() const { return data_.index() == 0; }
  bool IsDateKind() const;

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
  const std::string& AsString() const;
  const kivo::DateTime& AsDateTime() const;  // any of the three date kinds
  const ObjectPtr& AsObject() const;
  const ArrayPtr& AsArray() const;

 private:
  struct Moment {
    kivo::DateTime at;
    Kind kind;
  };
  using Data = std::variant<std::monostate, bool, std::int64_t, double, std::string, Moment, ObjectPtr, ArrayPtr>;

  explicit Value(Data data) : data_(std::move(data)) {}

  Data data_;
};

// A member of an object: its name as first written and its value.
struct Member {
  std::string name;
  Value value;
};

}  // namespace kivo::json
