#include "request/documents/text_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/text.h"
#include "request/documents/array.h"
#include "request/documents/date_text.h"
#include "request/documents/number_format.h"
#include "request/documents/object.h"

namespace kivo::json {

namespace {

// Writes straight into the string's own buffer: it is grown ahead by doubling and cut to the
// written length when the sink goes away.
class Sink {
 public:
  // Writing starts after whatever the string already holds; 256 bytes of room are added at once.
  explicit Sink(std::string& out) : out_(out), start_(out.size()) {
    out_.resize(start_ + 256);
    p_ = out_.data() + start_;
    end_ = out_.data() + out_.size();
  }
  // Until the sink is destroyed the string carries unwritten padding past the output, so the
  // caller must not read it earlier.
  ~Sink() { out_.resize(static_cast<std::size_t>(p_ - out_.data())); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // Room for `n` more bytes at the returned position; hand the end of what was written to Commit.
  char* Reserve(std::size_t n) {
    // A later Reserve or Put may reallocate the string, so a pointer returned here must be
    // committed before the next call.
    if (static_cast<std::size_t>(end_ - p_) < n) Grow(n);
    return p_;
  }
  void Commit(char* p) { p_ = p; }

  void Put(char c) {
    Reserve(1);
    *p_++ = c;
  }
  void Put(const char* s, std::size_t n) {
    Reserve(n);
    std::memcpy(p_, s, n);
    p_ += n;
  }
  template <std::size_t N>
  void Put(const char (&literal)[N]) {
    // N - 1 leaves out the literal's terminating NUL.
    Put(literal, N - 1);
  }

 private:
  void Grow(std::size_t n) {
    const std::size_t used = static_cast<std::size_t>(p_ - out_.data());
    // At least doubling keeps appends amortised; for example size 256, 250 used and n = 20 gives
    // max(512, 526) = 526.
    out_.resize(std::max(out_.size() * 2, used + n + 256));
    p_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }

  std::string& out_;
  std::size_t start_;
  char* p_;
  char* end_;
};

// Bytes written as they are: 32 to 126 but the double quote and the backslash.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> t{};
  // Everything else, controls and DEL included, takes an escape below.
  for (int c = 32; c <= 126; ++c) t[c] = c != '"' && c != '\\';
  return t;
}();

inline char* PutUnit(char* p, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  p[0] = '\\';
  p[1] = 'u';
  p[2] = kHex[(unit >> 12) & 0xF];
  p[3] = kHex[(unit >> 8) & 0xF];
  p[4] = kHex[(unit >> 4) & 0xF];
  p[5] = kHex[unit & 0xF];
  return p + 6;
}

void WriteString(Sink& sink, std::string_view text) {
  // No byte yields more than six: a control or a stray byte becomes one \u escape, a two- or
  // three-byte sequence one, a four-byte sequence two.
  char* p = sink.Reserve(text.size() * 6 + 2);
  *p++ = '"';
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  const unsigned char* s = begin;
  while (s < end) {
    const unsigned char c = *s;
    if (kPlain[c]) {
      *p++ = static_cast<char>(c);
      ++s;
      continue;
    }
    if (c < 0x80) {
      char short_form = 0;
      switch (c) {
        case '"': short_form = '"'; break;
        case '\\': short_form = '\\'; break;
        case 8: short_form = 'b'; break;
        case 9: short_form = 't'; break;
        case 10: short_form = 'n'; break;
        case 12: short_form = 'f'; break;
        case 13: short_form = 'r'; break;
        default: break;
      }
      if (short_form) {
        *p++ = '\\';
        *p++ = short_form;
      } else {
        p = PutUnit(p, c);  // the other controls, NUL among them, and DEL
      }
      ++s;
      continue;
    }
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF && s + 1 < end && (s[1] & 0xC0) == 0x80) {
      cp = (static_cast<char32_t>(c & 0x1F) << 6) | (s[1] & 0x3F);
      s += 2;
    } else {
      std::size_t pos = static_cast<std::size_t>(s - begin);
      // Longer or malformed sequences go to DecodeUtf8, which moves pos past the bytes it
      // consumed.
      cp = DecodeUtf8(text, pos);
      s = begin + pos;
    }
    if (cp < 0x10000) {
      p = PutUnit(p, cp);
    } else {
      p = PutUnit(p, 0xD800 + ((cp - 0x10000) >> 10));
      p = PutUnit(p, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  *p++ = '"';
  sink.Commit(p);
}

void WriteObject(Sink& sink, const Object& object);
void WriteArray(Sink& sink, const Array& array);

void WriteValue(Sink& sink, const Value& value) {
  switch (value.kind()) {
    case Kind::Null: sink.Put("null"); break;
    case Kind::Boolean:
      if (value.AsBoolean()) sink.Put("true");
      else sink.Put("false");
      break;
    case Kind::Integer: {
      // The formatter writes into the reserved room and returns its length, which moves the commit
      // point.
      char* p = sink.Reserve(kMaxNumberTextLength);
      sink.Commit(p + FormatInteger(value.AsInteger(), p));
      break;
    }
    case Kind::Float: {
      char* p = sink.Reserve(kMaxNumberTextLength);
      sink.Commit(p + FormatFloat(value.AsFloat(), p));
      break;
    }
    case Kind::String: WriteString(sink, value.AsString()); break;
    case Kind::DateTime:
    case Kind::Date:
    case Kind::Time: {
      // Two extra bytes hold the quotes around the date text.
      char* p = sink.Reserve(kMaxDateTextLength + 2);
      *p++ = '"';
      p += FormatDateText(value.AsDateTime(), value.kind(), p);
      *p++ = '"';
      sink.Commit(p);
      break;
    }
    case Kind::Object: WriteObject(sink, *value.AsObject()); break;
    case Kind::Array: WriteArray(sink, *value.AsArray()); break;
  }
}

void WriteObject(Sink& sink, const Object& object) {
  sink.Put('{');
  bool first = true;
  for (const Member& member : object) {
    if (!first) sink.Put(',');
    first = false;
    WriteString(sink, member.name);
    sink.Put(':');
    WriteValue(sink, member.value);
  }
  sink.Put('}');
}

void WriteArray(Sink& sink, const Array& array) {
  sink.Put('[');
  bool first = true;
  for (const Value& value : array) {
    if (!first) sink.Put(',');
    first = false;
    WriteValue(sink, value);
  }
  sink.Put(']');
}

void Indent(Sink& sink, int level) {
  const std::size_t n = static_cast<std::size_t>(level) * 2;
  char* p = sink.Reserve(n);
  std::memset(p, ' ', n);
  sink.Commit(p + n);
}

void WriteIndentedObject(Sink& sink, const Object& object, int level);
void WriteIndentedArray(Sink& sink, const Array& array, int level);

// Writes a value whose line is already indented to `level`.
void WriteIndentedValue(Sink& sink, const Value& value, int level) {
  if (value.kind() == Kind::Object) WriteIndentedObject(sink, *value.AsObject(), level);
  else if (value.kind() == Kind::Array) WriteIndentedArray(sink, *value.AsArray(), level);
  else WriteValue(sink, value);
}

bool IsContainer(const Value& value) { return value.kind() == Kind::Object || value.kind() == Kind::Array; }

void WriteIndentedObject(Sink& sink, const Object& object, int level) {
  sink.Put("{\r\n");
  bool first = true;
  for (const Member& member : object) {
    if (!first) sink.Put(",\r\n");
    first = false;
    Indent(sink, level + 1);
    WriteString(sink, member.name);
    // A container value starts on its own line, indented like its name, so its bracket lines up
    // with the name.
    if (IsContainer(member.value)) {
      sink.Put(":\r\n");
      Indent(sink, level + 1);
    } else {
      sink.Put(": ");
    }
    WriteIndentedValue(sink, member.value, level + 1);
  }
  // An empty container still gets its line break, so an empty object at level 0 reads "{\r\n}".
  if (!first) sink.Put("\r\n");
  Indent(sink, level);
  sink.Put('}');
}

void WriteIndentedArray(Sink& sink, const Array& array, int level) {
  sink.Put("[\r\n");
  bool first = true;
  for (const Value& value : array) {
    if (!first) sink.Put(",\r\n");
    first = false;
    Indent(sink, level + 1);
    WriteIndentedValue(sink, value, level + 1);
  }
  if (!first) sink.Put("\r\n");
  Indent(sink, level);
  sink.Put(']');
}

}  // namespace

// Each call appends to out rather than replacing it; the text is complete once the sink goes out
// of scope here.
void WriteCompact(std::string& out, const Object& object) {
  Sink sink(out);
  WriteObject(sink, object);
}

void WriteCompact(std::string& out, const Array& array) {
  Sink sink(out);
  WriteArray(sink, array);
}

void WriteIndented(std::string& out, const Object& object) {
  Sink sink(out);
  WriteIndentedObject(sink, object, 0);
}

void WriteIndented(std::string& out, const Array& array) {
  Sink sink(out);
  WriteIndentedArray(sink, array, 0);
}

// Writes a single quoted and escaped string, as member names and string values are written.
void AppendQuoted(std::string& out, std::string_view text) {
  Sink sink(out);
  WriteString(sink, text);
}

}  // namespace kivo::json
