#include "request/documents/value.h"

#include <stdexcept>

#include "request/documents/date_text.h"

namespace kivo::json {

namespace {

[[noreturn]] void FailTypecast() { throw Error(kInvalidTypecast); }

}  // namespace

Value Value::FromBoolean(bool value) { return Value(Data(std::in_place_type<bool>, value)); }
Value Value::FromInteger(std::int64_t value) { return Value(Data(std::in_place_type<std::int64_t>, value)); }
Value Value::FromFloat(double value) { return Value(Data(std::in_place_type<double>, value)); }
Value Value::FromString(std::string_view text) { return Value(Data(std::in_place_type<std::string>, text)); }
Value Value::FromString(std::string&& text) { return Value(Data(std::in_place_type<std::string>, std::move(text))); }

Value Value::FromDateTime(const kivo::DateTime& value, Kind kind) {
  if (kind != Kind::DateTime && kind != Kind::Date && kind != Kind::Time)
    throw std::invalid_argument("a date value needs a date kind");
  return Value(Data(std::in_place_type<Moment>, Moment{value, kind}));
}

Value Value::FromObject(ObjectPtr object) {
  if (!object) return Value();
  return Value(Data(std::in_place_type<ObjectPtr>, std::move(object)));
}

Value Value::FromArray(ArrayPtr array) {
  if (!array) return Value();
  return Value(Data(std::in_place_type<ArrayPtr>, std::move(array)));
}

Kind Value::kind() const {
  switch (data_.index()) {
    case 0: return Kind::Null;
    case 1: return Kind::Boolean;
    case 2: return Kind::Integer;
    case 3: return Kind::Float;
    case 4: return Kind::String;
    case 5: return std::get<Moment>(data_).kind;
    case 6: return Kind::Object;
    default: return Kind::Array;
  }
}

bool Value::IsDateKind() const { return std::holds_alternative<Moment>(data_); }

bool Value::GetBoolean() const { return IsNull() ? false : AsBoolean(); }
std::int64_t Value::GetInteger() const { return IsNull() ? 0 : AsInteger(); }

double Value::GetFloat() const {
  if (const auto* f = std::get_if<double>(&data_)) return *f;
  if (const auto* i = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*i);
  if (IsNull()) return 0;
  FailTypecast();
}

std::string Value::GetString() const {
  if (const auto* s = std::get_if<std::string>(&data_)) return *s;
  if (const auto* m = std::get_if<Moment>(&data_)) return DateText(m->at, m->kind);
  if (IsNull()) return std::string();
  FailTypecast();
}

ObjectPtr Value::GetObject() const { return IsNull() ? nullptr : AsObject(); }
ArrayPtr Value::GetArray() const { return IsNull() ? nullptr : AsArray(); }

bool Value::AsBoolean() const {
  if (const auto* v = std::get_if<bool>(&data_)) return *v;
  FailTypecast();
}

std::int64_t Value::AsInteger() const {
  if (const auto* v = std::get_if<std::int64_t>(&data_)) return *v;
  FailTypecast();
}

double Value::AsFloat() const {
  if (const auto* v = std::get_if<double>(&data_)) return *v;
  FailTypecast();
}

const std::string& Value::AsString() const {
  if (const auto* v = std::get_if<std::string>(&data_)) return *v;
  FailTypecast();
}

const kivo::DateTime& Value::AsDateTime() const {
  if (const auto* v = std::get_if<Moment>(&data_)) return v->at;
  FailTypecast();
}

const ObjectPtr& Value::AsObject() const {
  if (const auto* v = std::get_if<ObjectPtr>(&data_)) return *v;
  FailTypecast();
}

const ArrayPtr& Value::AsArray() const {
  if (const auto* v = std::get_if<ArrayPtr>(&data_)) return *v;
  FailTypecast();
}

}  // namespace kivo::json
