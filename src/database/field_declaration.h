// The fields a row-editing query declares, checked against the columns when it opens.
#pragma once

#include <string>

namespace kivo::db {

// Column types by their readable names, as the "Type mismatch" message shows them:
//   SmallInt, Integer, LargeInt   SMALLINT, INTEGER, BIGINT (without decimal scale)
//   Float                         FLOAT, DOUBLE PRECISION, and NUMERIC/DECIMAL with a scale
//   WideString                    CHAR, VARCHAR
//   DateTime, Date, Time          TIMESTAMP (DATE of dialect 1), DATE and TIME of dialect 3
//   Boolean                       BOOLEAN
//   WideMemo, Blob                text blobs, other blobs
//   Unknown                       anything else (a bare NULL column)
enum class FieldType {
  SmallInt,
  Integer,
  LargeInt,
  Float,
  WideString,
  DateTime,
  Date,
  Time,
  Boolean,
  WideMemo,
  Blob,
  Unknown,
};

const char* FieldTypeName(FieldType type);

// Whether a column of type `actual` serves a field declared as `declared`: the same type, or a
// smaller integer where a larger one is declared.
bool FieldTypeAccepts(FieldType declared, FieldType actual);

struct FieldDeclaration {
  std::string name;
  FieldType type;
};

}  // namespace kivo::db
