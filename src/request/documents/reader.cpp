#include "request/documents/reader.h"

#include <array>
#include <charconv>
#include <cstdint>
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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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

  ObjectPtr ReadObjectBody(int depth) {
    ++p_;  // {
    const std::size_t base = members_.size();
    SkipWhitespace();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return std::make_shared<Object>();
    }
    for (;;) {
      std::string name;
      if (p_ < end_ && IsQuote(*p_)) ReadQuoted(name);
      else if (p_ < end_ && IsNameStart(*p_)) ReadBareName(name);
      else FailUnexpected();
      SkipWhitespace();
      if (p_ == end_ || *p_ != ':') Fail(kExpectedColon, p_);
      ++p_;
      SkipWhitespace();
      Value value;
      ReadValue(value, depth + 1);
      members_.push_back(Member{std::move(name), std::move(value)});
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
    auto object = std::make_shared<Object>();
    object->AdoptReadMembers(std::span<Member>(members_).subspan(base));
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(base), members_.end());
    return object;
  }

  ArrayPtr ReadArrayBody(int depth) {
    ++p_;  // [
    const std::size_t base = values_.size();
    SkipWhitespace();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return std::make_shared<Array>();
    }
    for (;;) {
      Value value;
      ReadValue(value, depth + 1);
      values_.push_back(std::move(value));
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
    auto array = std::make_shared<Array>();
    const auto first = values_.begin() + static_cast<std::ptrdiff_t>(base);
    array->values_.assign(std::make_move_iterator(first), std::make_move_iterator(values_.end()));
    values_.erase(first, values_.end());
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
      std::string text;
      ReadQuoted(text);
      kivo::DateTime moment;
      Kind kind;
      if (RecognizeDate(text, moment, kind)) out = Value::FromDateTime(moment, kind);
      else out = Value::FromString(std::move(text));
    } else if (c == '-' || IsDigit(c)) {
      ReadNumber(out);
    } else if (IsLetter(c)) {
      ReadLiteral(out);
    } else {
      FailUnexpected();
    }
  }

  // A string in double or single quotes, its escapes resolved, as UTF-8.
  void ReadQuoted(std::string& out) {
    const char quote = *p_++;
    const char* const start = p_;
    const char* s = p_;
    while (s < end_ && *s != quote && !kStringStop[static_cast<unsigned char>(*s)]) ++s;
    out.assign(start, s);
    p_ = s;
    for (;;) {
      if (p_ == end_) Fail(kEndOfInput, p_);
      const char c = *p_;
      if (c == quote) {
        ++p_;
        return;
      }
      if (c == '\n' || c == '\r') Fail(kIllegal, p_);
      if (c == '\\') {
        ReadEscape(out);
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        CopyCodePoint(out);
      } else {
        const char* run = p_;
        while (p_ < end_ && *p_ != quote && !kStringStop[static_cast<unsigned char>(*p_)]) ++p_;
        out.append(run, p_);
      }
    }
  }

  // Copies the UTF-8 sequence at p_, or U+FFFD for an invalid one.
  void CopyCodePoint(std::string& out) {
    std::size_t pos = static_cast<std::size_t>(p_ - text_.data());
    const std::size_t start = pos;
    const char32_t cp = DecodeUtf8(text_, pos);
    if (cp == kReplacementCharacter && text_.substr(start, pos - start) != "\xEF\xBF\xBD") AppendUtf8(out, cp);
    else out.append(text_.data() + start, pos - start);
    p_ = text_.data() + pos;
  }

  void ReadEscape(std::string& out) {
    ++p_;  // backslash
    if (p_ == end_) Fail(kEndOfInput, p_);
    const char c = *p_;
    switch (c) {
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'v': out.push_back('\v'); break;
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
        AppendUtf8(out, unit);  // a lone surrogate becomes U+FFFD
        return;
      }
      default:
        // Any other escaped character stands for itself.
        if (static_cast<unsigned char>(c) >= 0x80) {
          CopyCodePoint(out);
          return;
        }
        out.push_back(c);
        break;
    }
    ++p_;
  }

  // Four hexadecimal digits in either case, p_ moved past them.
  char32_t ReadHexUnit() {
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      if (p_ == end_) Fail(kEndOfInput, p_);
      const int digit = HexDigit(*p_);
      if (digit < 0) Fail(kIllegal, p_);
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return unit;
  }

  void ReadBareName(std::string& out) {
    const char* const start = p_;
    bool ascii = true;
    while (p_ < end_ && !EndsBareName(*p_)) {
      ascii &= static_cast<unsigned char>(*p_) < 0x80;
      ++p_;
    }
    const std::string_view name(start, static_cast<std::size_t>(p_ - start));
    out = ascii ? std::string(name) : ToValidUtf8(name);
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
      if (IsOverflow(text)) throw Error("'" + std::string(text) + "' is not a valid floating point value");
      value = text[0] == '-' ? -0.0 : 0.0;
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
  std::vector<Member> members_;  // members of the objects being read, innermost last
  std::vector<Value> values_;    // elements of the arrays being read, innermost last
};

ObjectPtr ReadObject(std::string_view text) { return Reader(text).ReadDocumentObject(); }

ArrayPtr ReadArray(std::string_view text) { return Reader(text).ReadDocumentArray(); }

}  // namespace kivo::json
