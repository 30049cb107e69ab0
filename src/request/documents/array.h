// A JSON array: an ordered list of values, held through a counted ArrayPtr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "request/documents/value.h"

namespace kivo::json {

class Array {
 public:
  Array() = default;
  Array(const Array&) = delete;
  Array& operator=(const Array&) = delete;

  static ArrayPtr New();
  // Reads an array text. An empty text reads as []; a text whose first value is not an array
  // fails with "JSON array expected".
  static ArrayPtr Parse(std::string_view text);

  std::size_t Length() const { return values_.size(); }
  // The element at a zero-based index; an index past the end fails with "List index out of bounds".
  const Value& ValueAt(std::size_t index) const;
  // The element as an object; an element of another kind, null included, fails with
  // "Invalid class typecast".
  ObjectPtr ObjectAt(std::size_t index) const;

  void Append(Value value) { values_.push_back(std::move(value)); }
  void AppendObject(ObjectPtr object) { Append(Value::FromObject(std::move(object))); }
  void AppendArray(ArrayPtr array) { Append(Value::FromArray(std::move(array))); }
  void AppendBoolean(bool value) { Append(Value::FromBoolean(value)); }
  void AppendInteger(std::int64_t value) { Append(Value::FromInteger(value)); }
  void AppendFloat(double value) { Append(Value::FromFloat(value)); }
  void AppendString(std::string_view text) { Append(Value::FromString(text)); }
  void AppendNull() { Append(Value()); }
  void Reserve(std::size_t count) { values_.reserve(count); }

  std::vector<Value>::const_iterator begin() const { return values_.begin(); }
  std::vector<Value>::const_iterator end() const { return values_.end(); }

  std::string ToCompact() const;
  void AppendCompact(std::string& out) const;
  std::string ToIndented() const;

 private:
  friend class Reader;

  std::vector<Value> values_;
};

}  // namespace kivo::json
