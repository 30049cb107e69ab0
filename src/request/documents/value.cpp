/*
 * Creates, copies and reads the tagged value of value.h: kind_ names the live member of payload_,
 * and only string, object and array payloads own anything. Copy and move place a payload only into
 * a value that is null, and Reset destroys an owning payload before kind_ changes. The From*
 * factories each build one kind; the Get* readers let null through with a default, and the As*
 * readers throw Error(kInvalidTypecast) on any other kind.
 */
#include "request/documents/value.h"

#include <cstring>
#include <stdexcept>

#include "request/documents/date_text.h"

namespace kivo::json {

namespace {

[[noreturn]] void FailTypecast() { throw Error(kInvalidTypecast); }

}  // namespace

// Starts null because CopyFrom placement-constructs into the payload and expects no live member
// there.
Value::Value(const Value& other) : kind_(Kind::Null) { CopyFrom(other); }

// Copying first and then move-assigning means a copy that throws leaves this value as it was.
Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void Value::ReleaseOwned() noexcept {
  switch (kind_) {
    case Kind::String: payload_.text.~CompactString(); break;
    case Kind::Object: payload_.object.~ObjectPtr(); break;
    case Kind::Array: payload_.array.~ArrayPtr(); break;
    default: break;
  }
}

// Expects this value to be null.
void Value::CopyFrom(const Value& other) {
  switch (other.kind_) {
    case Kind::String: new (&payload_.text) CompactString(other.payload_.text); break;
    case Kind::Object: new (&payload_.object) ObjectPtr(other.payload_.object); break;
    case Kind::Array: new (&payload_.array) ArrayPtr(other.payload_.array); break;
    default: std::memcpy(&payload_.integer, &other.payload_.integer, 8); break;  // every other payload fits 8 bytes
  }
  kind_ = other.kind_;
}

void Value::MoveOwned(Value&& other) noexcept {
  switch (other.kind_) {
    case Kind::String: new (&payload_.text) CompactString(std::move(other.payload_.text)); break;
    case Kind::Object: new (&payload_.object) ObjectPtr(std::move(other.payload_.object)); break;
    case Kind::Array: new (&payload_.array) ArrayPtr(std::move(other.payload_.array)); break;
    default: break;
  }
  kind_ = other.kind_;
  // Reset destroys the moved-from owner and marks `other` null, as MoveFrom promises.
  other.Reset();
}

Value Value::FromBoolean(bool value) {
  Value v;
  // Zeroes all 8 bytes first so the bytes beside the bool are defined when CopyFrom and MoveFrom
  // copy the payload as 8 raw bytes.
  v.payload_.integer = 0;
  v.payload_.boolean = value;
  v.kind_ = Kind::Boolean;
  return v;
}

Value Value::FromInteger(std::int64_t value) {
  Value v;
  v.payload_.integer = value;
  v.kind_ = Kind::Integer;
  return v;
}

Value Value::FromFloat(double value) {
  Value v;
  v.payload_.number = value;
  v.kind_ = Kind::Float;
  return v;
}

Value Value::FromString(std::string_view text) {
  Value v;
  new (&v.payload_.text) CompactString(text);
  v.kind_ = Kind::String;
  return v;
}

Value Value::FromDateTime(const kivo::DateTime& value, Kind kind) {
  if (kind != Kind::DateTime && kind != Kind::Date && kind != Kind::Time)
    throw std::invalid_argument("a date value needs a date kind");
  Value v;
  // The three date kinds share one payload, epoch milliseconds; only kind_ later decides which
  // text form DateText gives.
  v.payload_.moment = ToEpochMilliseconds(value);
  v.kind_ = kind;
  return v;
}

Value Value::FromObject(ObjectPtr object) {
  Value v;
  // A null pointer leaves the value null rather than an Object kind holding nothing, so an Object
  // kind made here always holds a pointer.
  if (object) {
    new (&v.payload_.object) ObjectPtr(std::move(object));
    v.kind_ = Kind::Object;
  }
  return v;
}

Value Value::FromArray(ArrayPtr array) {
  Value v;
  if (array) {
    new (&v.payload_.array) ArrayPtr(std::move(array));
    v.kind_ = Kind::Array;
  }
  return v;
}

// Anything but null goes to the strict reader, so a kind other than Boolean still throws.
bool Value::GetBoolean() const { return IsNull() ? false : AsBoolean(); }
std::int64_t Value::GetInteger() const { return IsNull() ? 0 : AsInteger(); }

double Value::GetFloat() const {
  switch (kind_) {
    case Kind::Float: return payload_.number;
    case Kind::Integer: return static_cast<double>(payload_.integer);
    case Kind::Null: return 0;
    // Strings, dates, booleans, objects and arrays have no float reading.
    default: FailTypecast();
  }
}

std::string Value::GetString() const {
  if (kind_ == Kind::String) return payload_.text.str();
  // The stored milliseconds are turned back into a DateTime and written in the form that kind_
  // selects.
  if (IsDateKind()) return DateText(AsDateTime(), kind_);
  if (IsNull()) return std::string();
  FailTypecast();
}

ObjectPtr Value::GetObject() const { return IsNull() ? nullptr : AsObject(); }
ArrayPtr Value::GetArray() const { return IsNull() ? nullptr : AsArray(); }

bool Value::AsBoolean() const {
  if (kind_ != Kind::Boolean) FailTypecast();
  return payload_.boolean;
}

std::int64_t Value::AsInteger() const {
  if (kind_ != Kind::Integer) FailTypecast();
  return payload_.integer;
}

double Value::AsFloat() const {
  if (kind_ != Kind::Float) FailTypecast();
  return payload_.number;
}

std::string_view Value::AsString() const {
  if (kind_ != Kind::String) FailTypecast();
  return payload_.text.view();
}

kivo::DateTime Value::AsDateTime() const {
  if (!IsDateKind()) FailTypecast();
  return FromEpochMilliseconds(payload_.moment);
}

const ObjectPtr& Value::AsObject() const {
  if (kind_ != Kind::Object) FailTypecast();
  return payload_.object;
}

const ArrayPtr& Value::AsArray() const {
  if (kind_ != Kind::Array) FailTypecast();
  return payload_.array;
}

}  // namespace kivo::json
