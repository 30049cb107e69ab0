/*
 * Decodes request targets in two modes that share the hex and byte helpers: DecodePath never fails
 * and keeps malformed escapes, while query entries are cut by SplitQuery, decoded strictly by
 * DecodeQueryEntry and searched by FindQueryField. Both modes collect raw bytes first and make
 * them valid UTF-8 only at the end, so an escaped multi-byte sequence such as %C3%A9 forms one
 * character.
 */
#include "http/url_decoding.h"

#include "common/text.h"

#include <stdexcept>

namespace kivo::http {

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends one received byte as the request line reads it.
void AppendReceived(std::string& out, char c) {
  if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
  else out += kReplacementUtf8;
}

std::string InvalidCharacterMessage(std::string_view escape, std::size_t position) {
  return "Invalid URL encoded character (" + AsciiToUtf8(escape) + ") at position " + std::to_string(position);
}

std::string CutShortMessage(std::size_t position) {
  return "Error decoding URL style (%XX) encoded string at position " + std::to_string(position);
}

}  // namespace

std::string DecodePath(std::string_view raw) {
  std::string bytes;
  bytes.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Lenient: "%zz", or a "%" among the last two characters, is copied as received, so "%2Fa%z"
    // becomes "/a%z".
    if (raw[i] == '%' && i + 2 < raw.size() && HexValue(raw[i + 1]) >= 0 && HexValue(raw[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2])));
      i += 2;
    } else {
      AppendReceived(bytes, raw[i]);
    }
  }
  return ToValidUtf8(bytes);
}

std::string DecodeQueryEntry(std::string_view raw) {
  std::string bytes;
  bytes.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%') {
      if (i + 2 >= raw.size()) throw std::runtime_error(CutShortMessage(i + 1));
      const int high = HexValue(raw[i + 1]), low = HexValue(raw[i + 2]);
      // The position is that of the "%" counted from 1: in "a%zz" i is 1, so the message names
      // "%zz" at position 2.
      if (high < 0 || low < 0) throw std::runtime_error(InvalidCharacterMessage(raw.substr(i, 3), i + 1));
      bytes.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      AppendReceived(bytes, c);
    }
  }
  return ToValidUtf8(bytes);
}

std::vector<std::string_view> SplitQuery(std::string_view raw) {
  std::vector<std::string_view> entries;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '"') {
      // A quote toggles cutting, so a="x&y"&b gives two entries; an empty query still yields one
      // empty entry.
      quoted = !quoted;
    } else if (raw[i] == '&' && !quoted) {
      entries.push_back(raw.substr(start, i - start));
      start = i + 1;
    }
  }
  entries.push_back(raw.substr(start));
  return entries;
}

std::string FindQueryField(std::string_view raw, std::string_view name) {
  std::string value;
  bool found = false;
  for (const std::string_view entry : SplitQuery(raw)) {
    const std::string decoded = DecodeQueryEntry(entry);
    // Later entries are still decoded so their faulty escapes throw; decoding before cutting lets
    // "a%3Db=c" match name a with value "b=c".
    if (found) continue;
    const std::size_t equals = decoded.find('=');
    if (equals != std::string::npos && EqualsIgnoreAsciiCase(std::string_view(decoded).substr(0, equals), name)) {
      value = decoded.substr(equals + 1);
      found = true;
    }
  }
  return value;
}

}  // namespace kivo::http
