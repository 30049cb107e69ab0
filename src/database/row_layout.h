// The columns of a result and how to read them out of a fetched row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "database/field_declaration.h"
#include "database/firebird_api.h"
#include "database/value.h"

namespace kivo::db::detail {

struct Column {
  std::string name;      // the alias: what fields are looked up by
  std::string field;     // the column of the table, when there is one
  std::string relation;  // the table, when there is one
  unsigned type = 0;     // SQL_* without the nullable bit
  int subType = 0;
  unsigned length = 0;
  int scale = 0;
  unsigned charset = 0;
  unsigned offset = 0;
  unsigned nullOffset = 0;
  // Index into a row's blob texts, for blob columns.
  std::size_t blobIndex = 0;
};

// The readable type of a column, as field declarations name it.
FieldType ColumnFieldType(const Column& column);

class RowLayout {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  RowLayout(Firebird::ThrowStatusWrapper* status, Firebird::IMessageMetadata* metadata);
  ~RowLayout();
  RowLayout(const RowLayout&) = delete;
  RowLayout& operator=(const RowLayout&) = delete;

  Firebird::IMessageMetadata* Metadata() const { return metadata_; }
  unsigned MessageLength() const { return messageLength_; }
  const std::vector<Column>& Columns() const { return columns_; }
  std::size_t BlobCount() const { return blobCount_; }

  // The first column named `name`, letter case ignored, or npos.
  std::size_t Find(std::string_view name) const;

  bool IsNull(const unsigned char* row, std::size_t column) const;
  // The column's value: integers without scale as integers, scaled ones and floats as floats,
  // CHAR text without its trailing blanks, VARCHAR text as stored, blobs from `blobs`.
  Value Decode(const unsigned char* row, std::size_t column, const std::string* blobs) const;
  // Marks every column of `row` null.
  void SetAllNull(unsigned char* row) const;

 private:
  Firebird::IMessageMetadata* metadata_;
  unsigned messageLength_ = 0;
  std::vector<Column> columns_;
  std::size_t blobCount_ = 0;
};

}  // namespace kivo::db::detail
