/*
 * Describes a result message from its engine metadata and decodes single columns out of the raw
 * message bytes fetched into memory. The constructor copies each column's name, table, type, scale
 * and offsets from IMessageMetadata and numbers the blob columns in order, holding a reference on
 * the metadata until destruction. Decode checks a column's null indicator, reads its bytes at its
 * offset with memcpy and turns them into a Value; blob columns take their text from an array the
 * caller supplies, indexed by blobIndex.
 */
#include "database/row_layout.h"

#include <cstring>

#include "common/text.h"
#include "database/firebird_time.h"

namespace kivo::db::detail {
namespace {

// memcpy reads a value at any byte offset of the message, whatever its alignment, without casting
// the buffer pointer.
template <class T>
T Read(const unsigned char* data) {
  T value;
  std::memcpy(&value, data, sizeof value);
  return value;
}

// Divides by ten once per decimal place: 12345 with scale -2 gives 123.45; a scale of zero or more
// returns the number unchanged. Each division can add binary rounding.
double Scaled(std::int64_t number, int scale) {
  double value = static_cast<double>(number);
  for (int i = 0; i < -scale; ++i) value /= 10;
  return value;
}

}  // namespace

FieldType ColumnFieldType(const Column& column) {
  switch (column.type) {
    // Exact numbers with a negative scale count as Float because Decode returns them as doubles.
    case SQL_SHORT: return column.scale < 0 ? FieldType::Float : FieldType::SmallInt;
    case SQL_LONG: return column.scale < 0 ? FieldType::Float : FieldType::Integer;
    case SQL_INT64: return column.scale < 0 ? FieldType::Float : FieldType::LargeInt;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return FieldType::Float;
    case SQL_TEXT:
    case SQL_VARYING: return FieldType::WideString;
    case SQL_TIMESTAMP: return FieldType::DateTime;
    case SQL_TYPE_DATE: return FieldType::Date;
    case SQL_TYPE_TIME: return FieldType::Time;
    case SQL_BOOLEAN: return FieldType::Boolean;
    // Blob subtype 1 counts as text, any other subtype as binary.
    case SQL_BLOB: return column.subType == 1 ? FieldType::WideMemo : FieldType::Blob;
    default: return FieldType::Unknown;
  }
}

RowLayout::RowLayout(Firebird::ThrowStatusWrapper* status, Firebird::IMessageMetadata* metadata)
    : metadata_(metadata) {
  // The reference is taken before the try so the catch's release balances it on failure and the
  // destructor's release does so otherwise.
  metadata_->addRef();
  try {
    unsigned count = metadata->getCount(status);
    messageLength_ = metadata->getMessageLength(status);
    columns_.resize(count);
    for (unsigned i = 0; i < count; ++i) {
      Column& c = columns_[i];
      c.name = metadata->getAlias(status, i);
      c.field = metadata->getField(status, i);
      c.relation = metadata->getRelation(status, i);
      // Clearing the low bit, the nullable flag, lets the switches compare plain SQL_* codes.
      c.type = metadata->getType(status, i) & ~1u;
      c.subType = metadata->getSubType(status, i);
      c.length = metadata->getLength(status, i);
      c.scale = metadata->getScale(status, i);
      c.charset = metadata->getCharSet(status, i);
      c.offset = metadata->getOffset(status, i);
      c.nullOffset = metadata->getNullOffset(status, i);
      // Blob columns are numbered in column order: columns of types text, blob, integer, blob get
      // indexes 0 and 1 and a BlobCount of 2.
      if (c.type == SQL_BLOB) c.blobIndex = blobCount_++;
    }
  } catch (...) {
    metadata_->release();
    throw;
  }
}

RowLayout::~RowLayout() { metadata_->release(); }

std::size_t RowLayout::Find(std::string_view name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    // The first match wins when aliases repeat or differ only by letter case.
    if (EqualsIgnoreAsciiCase(columns_[i].name, name)) return i;
  }
  return npos;
}

bool RowLayout::IsNull(const unsigned char* row, std::size_t column) const {
  // Any nonzero indicator reads as null; SetAllNull writes -1.
  return Read<short>(row + columns_[column].nullOffset) != 0;
}

void RowLayout::SetAllNull(unsigned char* row) const {
  short null = -1;
  for (const Column& c : columns_) std::memcpy(row + c.nullOffset, &null, sizeof null);
}

Value RowLayout::Decode(const unsigned char* row, std::size_t column,
                        const std::string* blobs) const {
  if (IsNull(row, column)) return {};
  const Column& c = columns_[column];
  const unsigned char* data = row + c.offset;
  switch (c.type) {
    case SQL_SHORT:
      if (c.scale < 0) return Scaled(Read<ISC_SHORT>(data), c.scale);
      return std::int64_t{Read<ISC_SHORT>(data)};
    case SQL_LONG:
      if (c.scale < 0) return Scaled(Read<ISC_LONG>(data), c.scale);
      return std::int64_t{Read<ISC_LONG>(data)};
    case SQL_INT64:
      if (c.scale < 0) return Scaled(Read<ISC_INT64>(data), c.scale);
      return std::int64_t{Read<ISC_INT64>(data)};
    case SQL_FLOAT:
      return static_cast<double>(Read<float>(data));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return Read<double>(data);
    case SQL_TEXT: {
      // CHAR columns arrive padded with blanks to their full length.
      std::string_view text(reinterpret_cast<const char*>(data), c.length);
      return std::string(TrimTrailingBlanks(text));
    }
    case SQL_VARYING: {
      // VARCHAR data starts with its length as a two-byte count, followed by that many bytes.
      auto length = Read<unsigned short>(data);
      return std::string(reinterpret_cast<const char*>(data + sizeof length), length);
    }
    case SQL_TIMESTAMP: {
      auto stamp = Read<ISC_TIMESTAMP>(data);
      DateTime value;
      DecodeDate(stamp.timestamp_date, value);
      DecodeTime(stamp.timestamp_time, value);
      return value;
    }
    case SQL_TYPE_DATE: {
      DateTime value;
      DecodeDate(Read<ISC_DATE>(data), value);
      // Time parts are cleared so a date column always reads at midnight.
      value.hour = value.minute = value.second = value.millisecond = 0;
      return value;
    }
    case SQL_TYPE_TIME: {
      DateTime value;  // on the day zero, as a time alone reads
      DecodeTime(Read<ISC_TIME>(data), value);
      return value;
    }
    case SQL_BOOLEAN:
      return Read<FB_BOOLEAN>(data) != FB_FALSE;
    case SQL_BLOB:
      // Without a blob array a non-null blob reads as empty text.
      return blobs ? blobs[c.blobIndex] : std::string();
    default:
      return {};
  }
}

}  // namespace kivo::db::detail
