// A JSON object: an ordered list of members whose names match without regard to the case of the
// letters a-z. A new member goes to the end; setting an existing one replaces its value in place,
// keeping its position and its name as first written. Held through a counted ObjectPtr.
//
// A document belongs to one thread at a time (even reads of a large object build its name index on
// first use), and must not contain itself: such a cycle would never be released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "request/documents/member_index.h"
#include "request/documents/value.h"

namespace kivo::json {

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  static ObjectPtr New();
  // Reads a request body. An empty text reads as {}; a text whose first value is not an object fails
  // with "JSON object expected"; syntax errors fail with the reader's messages and their position.
  static ObjectPtr Parse(std::string_view text);

  void Set(std::string_view name, Value value);
  void SetBoolean(std::string_view name, bool value) { Set(name, Value::FromBoolean(value)); }
  void SetInteger(std::string_view name, std::int64_t value) { Set(name, Value::FromInteger(value)); }
  void SetFloat(std::string_view name, double value) { Set(name, Value::FromFloat(value)); }
  void SetString(std::string_view name, std::string_view text) { Set(name, Value::FromString(text)); }
  void SetNull(std::string_view name) { Set(name, Value()); }
  void SetDateTime(std::string_view name, const kivo::DateTime& value, Kind kind = Kind::DateTime) {
    Set(name, Value::FromDateTime(value, kind));
  }
  // A null pointer sets null.
  void SetObject(std::string_view name, ObjectPtr object) { Set(name, Value::FromObject(std::move(object))); }
  void SetArray(std::string_view name, ArrayPtr array) { Set(name, Value::FromArray(std::move(array))); }

  // A missing or null member reads as false, 0 or the empty text; GetFloat converts an integer;
  // GetString gives a date kind's text form; any other kind fails with "Invalid class typecast".
  bool GetBoolean(std::string_view name) const;
  std::int64_t GetInteger(std::string_view name) const;
  double GetFloat(std::string_view name) const;
  std::string GetString(std::string_view name) const;
  // A missing member reads as a null pointer, as does a null one.
  ObjectPtr GetObject(std::string_view name) const;
  // A missing member becomes an empty array, appended under that name and returned. A null member
  // or one of another kind fails with "Invalid class typecast".
  ArrayPtr GetArray(std::string_view name);

  enum class NullStatus { Missing, Null, Present };
  NullStatus GetNullStatus(std::string_view name) const;

  // The member's value, or null when there is none.
  const Value* Find(std::string_view name) const;
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }

  std::size_t Count() const { return members_.size(); }
  const Member& MemberAt(std::size_t index) const { return members_.at(index); }
  std::vector<Member>::const_iterator begin() const { return members_.begin(); }
  std::vector<Member>::const_iterator end() const { return members_.end(); }

  // The compact form: no whitespace anywhere, every character above code 126 escaped.
  std::string ToCompact() const;
  void AppendCompact(std::string& out) const;
  // The indented form: CR LF line ends, two spaces per level, no line end after the last bracket.
  std::string ToIndented() const;

  void Reserve(std::size_t count) { members_.reserve(count); }

 private:
  friend class Reader;

  // For members read from a text, in the order read: of members with matching names only the last
  // one stays, at its own position, so the last value wins and stands last.
  void KeepLastOfRepeatedNames();
  std::size_t Position(std::string_view name) const;

  std::vector<Member> members_;
  // Built once the object grows past a few members; small objects are scanned.
  mutable std::unique_ptr<MemberIndex> index_;
};

}  // namespace kivo::json
