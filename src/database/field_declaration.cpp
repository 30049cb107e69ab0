/*
 * Names the column types for messages and decides which column type may fill a declared field.
 */
#include "database/field_declaration.h"

namespace kivo::db {

const char* FieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::SmallInt: return "SmallInt";
    case FieldType::Integer: return "Integer";
    case FieldType::LargeInt: return "LargeInt";
    case FieldType::Float: return "Float";
    case FieldType::WideString: return "WideString";
    case FieldType::DateTime: return "DateTime";
    case FieldType::Date: return "Date";
    case FieldType::Time: return "Time";
    case FieldType::Boolean: return "Boolean";
    case FieldType::WideMemo: return "WideMemo";
    case FieldType::Blob: return "Blob";
    // Unknown, and any value outside the enumerators, leaves the switch and gets the "Unknown"
    // return below.
    case FieldType::Unknown: break;
  }
  return "Unknown";
}

bool FieldTypeAccepts(FieldType declared, FieldType actual) {
  if (declared == actual) return true;
  // Widening works one way only: a declared SmallInt rejects an Integer column, while a declared
  // LargeInt accepts both smaller integers.
  if (declared == FieldType::Integer) return actual == FieldType::SmallInt;
  if (declared == FieldType::LargeInt)
    return actual == FieldType::SmallInt || actual == FieldType::Integer;
  return false;
}

}  // namespace kivo::db
