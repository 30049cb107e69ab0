/*
 * Out-of-line members of the JSON array: construction and parsing go to the reader, indexed access
 * checks bounds, and both text forms go to the shared compact and indented writers.
 */
#include "request/documents/array.h"

#include "request/documents/reader.h"
#include "request/documents/text_writer.h"

namespace kivo::json {

ArrayPtr Array::New() { return std::make_shared<Array>(); }

ArrayPtr Array::Parse(std::string_view text) { return ReadArray(text); }

const Value& Array::ValueAt(std::size_t index) const {
  // The index is unsigned, so this one comparison rejects every out-of-range index.
  if (index >= values_.size()) throw Error("List index out of bounds (" + std::to_string(index) + ")");
  return values_[index];
}

ObjectPtr Array::ObjectAt(std::size_t index) const { return ValueAt(index).AsObject(); }

std::string Array::ToCompact() const {
  std::string out;
  AppendCompact(out);
  return out;
}

void Array::AppendCompact(std::string& out) const { WriteCompact(out, *this); }

std::string Array::ToIndented() const {
  std::string out;
  WriteIndented(out, *this);
  return out;
}

}  // namespace kivo::json
