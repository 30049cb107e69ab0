#include "request/documents/reader.h"

#include <array>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/text.h"
#include "request/documents/array.h"
#include "request/documents/date_text.h"
#include "request/documents/object.h"

namespace kivo::json {

namespace {

constexpr const char* kIllegal = "Unexpected token ILLEGAL";
constexpr const char* kEndOfInput = "Unexpected end of input";
constexpr const char* kExpectedColon = "Expected :";

// Deeper documents are refused before the reader's own recursion, or the release of what it built,
// could exhaust the stack.
constexpr int kMaxDepth = 512;
constexpr std::size_t kMaxHint = 64;

constexpr bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsQuote(char c) { return c == '"' || c == '\''; }
constexpr bool IsPunctuation(char c) {
  return c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}';
}
constexpr bool IsNameStart(char c) {
  return IsLetter(c) || c == '$' || c == '_' || static_cast<unsigned char>(c) > 126;
}
// What may follow a number or a literal.
constexpr bool EndsToken(char c) { return IsWhitespace(c) || IsQuote(c) || IsPunctuation(c); }
// What ends a name written without quotes.
constexpr bool EndsBareName(char c) { return IsWhitespace(c) || IsQuote(c) || IsPunctuation(c) || c == '.'; }

// Bytes that stop the plain copy of a string: the backslash, raw line ends and non-ASCII bytes.
constexpr std::array<bool, 256> kStringStop = [] {
  std::array<bool, 256> t{};
  t['\\'] = t['\n'] = t['\r'] = true;
  for (int c = 0x80; c < 256; ++c) t[c] = true;
  return t;
}();

// Writes the UTF-8 form of `cp` (U+FFFD for a surrogate or a value past U+10FFFF); returns its length.
std::size_t EncodeUtf8(char32_t cp, char* out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// The value of a hexadecimal digit in either case, or -1.
constexpr std::array<int, 256> kHex = [] {
  std::array<int, 256> t{};
  for (int& v : t) v = -1;
  for (int c = '0'; c <= '9'; ++c) t[c] = c - '0';
  for (int c = 'a'; c <= 'f'; ++c) t[c] = c - 'a' + 10;
  for (int c = 'A'; c <= 'F'; ++c) t[c] = c - 'A' + 10;
  return t;
}();

// Whether a float text that std::from_chars found out of range is too large (rather than too small)
// for a double: the position of its first significant digit plus its exponent is above zero.
bool IsOverflow(std::string_view text) {
  std::size_t i = text[0] == '-' ? 1 : 0;
  long magnitude = 0;
  bool significant = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    if (text[i] != '0') significant = true;
    if (significant) ++magnitude;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsDigit(text[i]); ++i) {
      if (significant) break;
      if (text[i] != '0') significant = true;
      else --magnitude;
    }
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  if (!significant) return false;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    for (; i < text.size(); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 100000L);
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

constexpr double kLargestDouble = std::numeric_limits<double>::max();

// Whether a float text too large for a double is no larger than the 15-digit form that the writer
// gives the largest doubles (1.79769313486232E308, just past any double), so that every document
// the writer produces reads back.
bool IsLargestWritten(std::string_view text) {
  long double value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && std::fabs(value) <= 1.79769313486232E308L;
}

}  // namespace

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text), p_(text.data()), end_(text.data() + text.size()) {}

  ObjectPtr ReadDocumentObject() {
    if (text_.empty()) return Object::New();
    SkipWhitespace();
    if (p_ == end_ || *p_ != '{') throw Error("JSON object expected");
    return ReadObjectBody(1);
  }

  ArrayPtr ReadDocumentArray() {
    if (text_.empty()) return Array::New();
    SkipWhitespace();
    if (p_ == end_ || *p_ != '[') throw Error("JSON array expected");
    return ReadArrayBody(1);
  }

 private:
  [[noreturn]] void Fail(const char* message, const char* at) const {
    int line = 1, column = 1;
    for (const char* q = text_.data(); q < at; ++q) {
      if (*q == '\n') {
        ++line;
        column = 1;
      } else if ((static_cast<unsigned char>(*q) & 0xC0) != 0x80) {
        ++column;
      }
    }
    throw Error(std::string(message) + ". (Line: " + std::to_string(line) + " Col: " + std::to_string(column) + ")");
  }

  void SkipWhitespace() {
    while (p_ < end_ && IsWhitespace(*p_)) ++p_;
  }

  // Fails at a place where a member name or a value had to start.
  [[noreturn]] void FailUnexpected() const {
    if (p_ == end_ || IsPunctuation(*p_)) Fail(kEndOfInput, p_);
    Fail(kIllegal, p_);
  }

  // Containers are read straight into their own storage, reserved for as many entries as the last
  // container of the same depth held: the lines of a list mostly share one shape.
  std::size_t Hint(int depth) const {
    return static_cast<std::size_t>(depth) < hints_.size() ? hints_[static_cast<std::size_t>(depth)] : 0;
  }
  void Remember(int depth, std::size_t count) {
    if (static_cast<std::size_t>(depth) >= hints_.size()) hints_.resize(static_cast<std::size_t>(depth) + 1, 0);
    hints_[static_cast<std::size_t>(depth)] = std::min(count, kMaxHint);
  }
  // A reservation that proved much too large is given back, so that no shape of input can make
  // small containers hold large reservations.
  template <typename Vector>
  static void Trim(Vector& v) {
    if (v.capacity() > v.size() + v.size() / 2 + 2) v.shrink_to_fit();
  }

  ObjectPtr ReadObjectBody(int depth) {
    ++p_;  // {
    auto object = std::make_shared<Object>();
    SkipWhitespace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return object;
    }
    std::vector<Member>& members = object->members_;
    members.reserve(Hint(depth));
    for (;;) {
      if (p_ < end_ && IsQuote(*p_)) members.push_back(Member{CompactString(ReadQuoted()), Value()});
      else if (p_ < end_ && IsNameStart(*p_)) members.push_back(Member{ReadBareName(), Value()});
      else FailUnexpected();
      SkipWhitespace();
      if (p_ == end_ || *p_ != ':') Fail(kExpectedColon, p_);
      ++p_;
      SkipWhitespace();
      // Only nested containers are read meanwhile, into storage of their own.
      ReadValue(members.back().value, depth + 1);
      SkipWhitespace();
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        SkipWhitespace();
        continue;
      }
      if (p_ < end_ && *p_ == '}') {
        ++p_;
        break;
      }
      Fail(kEndOfInput, p_);
    }
    object->KeepLastOfRepeatedNames();
    Trim(members);
    Remember(depth, members.size());
    return object;
  }

  ArrayPtr ReadArrayBody(int depth) {
    ++p_;  // [
    auto array = std::make_shared<Array>();
    SkipWhitespace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return array;
    }
    std::vector<Value>& values = array->values_;
    values.reserve(Hint(depth));
    for (;;) {
      values.emplace_back();
      ReadValue(values.back(), depth + 1);
      SkipWhitespace();
      if (p_ < end_ && *p_ == ',') {
        ++p_;
        SkipWhitespace();
        continue;
      }
      if (p_ < end_ && *p_ == ']') {
        ++p_;
        break;
      }
      Fail(kEndOfInput, p_);
    }
    Trim(values);
    Remember(depth, values.size());
    return array;
  }

  void ReadValue(Value& out, int depth) {
    if (depth > kMaxDepth) Fail("Nesting too deep", p_);
    if (p_ == end_) Fail(kEndOfInput, p_);
    const char c = *p_;
    if (c == '{') {
      out = Value::FromObject(ReadObjectBody(depth));
    } else if (c == '[') {
      out = Value::FromArray(ReadArrayBody(depth));
    } else if (IsQuote(c)) {
      const std::string_view text = ReadQuoted();
      kivo::DateTime moment;
      Kind kind;
      if (RecognizeDate(text, moment, kind)) out = Value::FromDateTime(moment, kind);
      else out = Value::FromString(text);
    } else if (c == '-' || IsDigit(c)) {
      ReadNumber(out);
    } else if (IsLetter(c)) {
      ReadLiteral(out);
    } else {
      FailUnexpected();
    }
  }

  // A string in double or single quotes with its escapes resolved, as UTF-8. The text stays valid
  // until the next string is read.
  std::string_view ReadQuoted() {
    const char quote = *p_++;
    const char* const start = p_;
    const char* s = p_;
    while (s < end_ && *s != quote && !kStringStop[static_cast<unsigned char>(*s)]) ++s;
    if (s < end_ && *s == quote) {
      p_ = s + 1;
      return std::string_view(start, static_cast<std::size_t>(s - start));
    }
    // Escapes or non-ASCII characters: decode into the scratch buffer, whose size is its capacity.
    const auto clean = static_cast<std::size_t>(s - start);
    if (scratch_.size() < clean + 64) scratch_.resize(std::max(scratch_.size() * 2, clean + 64));
    std::memcpy(scratch_.data(), start, clean);
    std::size_t w = clean;
    p_ = s;
    for (;;) {
      // Every step below writes at most four bytes; a plain run makes room for itself.
      if (scratch_.size() - w < 4) Grow(w, 4);
      if (p_ == end_) Fail(kEndOfInput, p_);
      const char c = *p_;
      if (c == quote) {
        ++p_;
        return std::string_view(scratch_.data(), w);
      }
      if (c == '\\') {
        // The common escape of non-ASCII text, \uXXXX outside the surrogates, is decoded here.
        if (end_ - p_ >= 6 && p_[1] == 'u') {
          const int h0 = kHex[static_cast<unsigned char>(p_[2])], h1 = kHex[static_cast<unsigned char>(p_[3])],
                    h2 = kHex[static_cast<unsigned char>(p_[4])], h3 = kHex[static_cast<unsigned char>(p_[5])];
          if ((h0 | h1 | h2 | h3) >= 0) {
            const auto unit = static_cast<char32_t>((h0 << 12) | (h1 << 8) | (h2 << 4) | h3);
            if (unit < 0xD800 || unit > 0xDFFF) {
              w += EncodeUtf8(unit, scratch_.data() + w);
              p_ += 6;
              continue;
            }
          }
        }
        w += ReadEscape(scratch_.data() + w);
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        w += CopyCodePoint(scratch_.data() + w);
      } else if (c == '\n' || c == '\r') {
        Fail(kIllegal, p_);
      } else {
        const char* run = p_;
        while (p_ < end_ && *p_ != quote && !kStringStop[static_cast<unsigned char>(*p_)]) ++p_;
        const auto n = static_cast<std::size_t>(p_ - run);
        if (scratch_.size() - w < n) Grow(w, n);
        std::memcpy(scratch_.data() + w, run, n);
        w += n;
      }
    }
  }

  // Makes room in the scratch buffer for `n` bytes after the first `used`.
  [[gnu::noinline]] void Grow(std::size_t used, std::size_t n) {
    scratch_.resize(std::max(scratch_.size() * 2, used + n + 64));
  }

  // Copies the UTF-8 sequence at p_ to `out`, or U+FFFD for an invalid one; returns the bytes written.
  std::size_t CopyCodePoint(char* out) {
    const auto lead = static_cast<unsigned char>(p_[0]);
    if (lead >= 0xC2 && lead <= 0xDF && end_ - p_ >= 2 && (static_cast<unsigned char>(p_[1]) & 0xC0) == 0x80) {
      out[0] = p_[0];
      out[1] = p_[1];
      p_ += 2;
      return 2;
    }
    std::size_t pos = static_cast<std::size_t>(p_ - text_.data());
    const std::size_t start = pos;
    const char32_t cp = DecodeUtf8(text_, pos);
    p_ = text_.data() + pos;
    if (cp == kReplacementCharacter && text_.substr(start, pos - start) != "\xEF\xBF\xBD") return EncodeUtf8(cp, out);
    std::memcpy(out, text_.data() + start, pos - start);
    return pos - start;
  }

  // Resolves the escape at p_ into `out` (up to 4 bytes); returns the bytes written.
  std::size_t ReadEscape(char* out) {
    ++p_;  // backslash
    if (p_ == end_) Fail(kEndOfInput, p_);
    const char c = *p_;
    char simple;
    switch (c) {
      case 'b': simple = '\b'; break;
      case 'f': simple = '\f'; break;
      case 'n': simple = '\n'; break;
      case 'r': simple = '\r'; break;
      case 't': simple = '\t'; break;
      case 'v': simple = '\v'; break;
      case 'u': {
        ++p_;
        char32_t unit = ReadHexUnit();
        if (unit >= 0xD800 && unit <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
          const char* const back = p_;
          p_ += 2;
          const char32_t low = ReadHexUnit();
          if (low >= 0xDC00 && low <= 0xDFFF) unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          else p_ = back;  // not a pair: the second escape is read on its own
        }
        return EncodeUtf8(unit, out);  // a lone surrogate becomes U+FFFD
      }
      default:
        // Any other escaped character stands for itself.
        if (static_cast<unsigned char>(c) >= 0x80) return CopyCodePoint(out);
        simple = c;
        break;
    }
    ++p_;
    out[0] = simple;
    return 1;
  }

  // Four hexadecimal digits in either case, p_ moved past them.
  char32_t ReadHexUnit() {
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      if (p_ == end_) Fail(kEndOfInput, p_);
      const int digit = kHex[static_cast<unsigned char>(*p_)];
      if (digit < 0) Fail(kIllegal, p_);
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return unit;
  }

  CompactString ReadBareName() {
    const char* const start = p_;
    bool ascii = true;
    while (p_ < end_ && !EndsBareName(*p_)) {
      ascii &= static_cast<unsigned char>(*p_) < 0x80;
      ++p_;
    }
    const std::string_view name(start, static_cast<std::size_t>(p_ - start));
    return ascii ? CompactString(name) : CompactString(ToValidUtf8(name));
  }

  void ReadNumber(Value& out) {
    const char* const start = p_;
    if (*p_ == '-') ++p_;
    ReadDigits();
    bool integral = true;
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      ReadDigits();
      integral = false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      ReadDigits();
      integral = false;
    }
    if (p_ < end_ && !EndsToken(*p_)) Fail(kIllegal, p_);
    const std::string_view text(start, static_cast<std::size_t>(p_ - start));
    if (integral) {
      std::int64_t value = 0;
      const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
      if (r.ec != std::errc()) throw Error("'" + std::string(text) + "' is not a valid integer value");
      out = Value::FromInteger(value);
      return;
    }
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
      if (!IsOverflow(text)) value = text[0] == '-' ? -0.0 : 0.0;
      else if (IsLargestWritten(text)) value = text[0] == '-' ? -kLargestDouble : kLargestDouble;
      else throw Error("'" + std::string(text) + "' is not a valid floating point value");
    }
    out = Value::FromFloat(value);
  }

  // One or more digits.
  void ReadDigits() {
    if (p_ == end_) Fail(kEndOfInput, p_);
    if (!IsDigit(*p_)) Fail(kIllegal, p_);
    while (p_ < end_ && IsDigit(*p_)) ++p_;
  }

  void ReadLiteral(Value& out) {
    const char* const start = p_;
    while (p_ < end_ && IsLetter(*p_)) ++p_;
    const std::string_view word(start, static_cast<std::size_t>(p_ - start));
    if (EqualsIgnoreAsciiCase(word, "true")) out = Value::FromBoolean(true);
    else if (EqualsIgnoreAsciiCase(word, "false")) out = Value::FromBoolean(false);
    else if (EqualsIgnoreAsciiCase(word, "null")) out = Value();
    else Fail(kIllegal, start);  // a bare word is no value
    if (p_ < end_ && !EndsToken(*p_)) Fail(kIllegal, p_);
  }

  std::string_view text_;
  const char* p_;
  const char* end_;
  std::vector<std::size_t> hints_;  // by depth: the entries of the last container read there
  std::string scratch_;             // decoded strings; its size is its capacity
};

ObjectPtr ReadObject(std::string_view text) { return Reader(text).ReadDocumentObject(); }

ArrayPtr ReadArray(std::string_view text) { return Reader(text).ReadDocumentArray(); }

}  // namespace kivo::json
