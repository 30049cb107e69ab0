/*
 * Splits UTF-8 text into words with LocateWord, which walks the text one decoded character at a
 * time, counting both byte offsets and character positions; FindWordStart reports the position and
 * PickWord copies the bytes up to the next delimiter. StrToInt parses a signed 32-bit integer by
 * hand, accepting hexadecimal prefixes and rejecting anything left over.
 */
#include "services/MFunc.h"

#include <stdexcept>

#include "common/text.h"

namespace kivo {

namespace {

// The byte offset of word `wordNumber` and its position in characters; npos when there is none.
struct WordStart {
  std::size_t byteOffset = std::string_view::npos;
  std::size_t position = 0;
};

WordStart LocateWord(int wordNumber, std::string_view text, const CharSet& delimiters) {
  WordStart found;
  // Both results keep their defaults for word numbers below 1 or when the words run out, so
  // FindWordStart then gives 0.
  if (wordNumber < 1) return found;
  int count = 0;
  std::size_t offset = 0;
  std::size_t position = 1;
  while (offset < text.size()) {
    // Skip delimiters.
    std::size_t next = offset;
    while (offset < text.size()) {
      next = offset;
      // DecodeUtf8 moves next past one character; offset follows only when that character is a
      // delimiter, so the loop stops at a word's first byte.
      if (!delimiters.Contains(DecodeUtf8(text, next))) break;
      offset = next;
      ++position;
    }
    if (offset >= text.size()) break;
    // Example: " ab,cd" with ' ' and ',' as delimiters and word 2 gives byte offset 4 and position
    // 5, after skipping ' ', "ab" and ','.
    if (++count == wordNumber) {
      found.byteOffset = offset;
      found.position = position;
      return found;
    }
    // Skip the word.
    while (offset < text.size()) {
      next = offset;
      if (delimiters.Contains(DecodeUtf8(text, next))) break;
      offset = next;
      ++position;
    }
  }
  return found;
}

[[noreturn]] void NotAnInteger(std::string_view text) {
  throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value for Integer type");
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::size_t FindWordStart(int wordNumber, std::string_view text, const CharSet& delimiters) {
  return LocateWord(wordNumber, text, delimiters).position;
}

std::string PickWord(int wordNumber, std::string_view text, const CharSet& delimiters) {
  const WordStart start = LocateWord(wordNumber, text, delimiters);
  if (start.byteOffset == std::string_view::npos) return {};
  std::size_t end = start.byteOffset;
  while (end < text.size()) {
    std::size_t next = end;
    if (delimiters.Contains(DecodeUtf8(text, next))) break;
    end = next;
  }
  return std::string(text.substr(start.byteOffset, end - start.byteOffset));
}

std::int32_t StrToInt(std::string_view text) {
  // Only spaces are skipped, so a leading tab or any trailing blank makes the text invalid.
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';

  bool hexadecimal = false;
  // A prefix with no digits after it, such as "$" or "-0x", reaches the check below and is
  // rejected.
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hexadecimal = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hexadecimal = true;
    i += 2;
  }
  if (i == text.size()) NotAnInteger(text);

  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = hexadecimal ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
    if (digit < 0) NotAnInteger(text);
    magnitude = magnitude * (hexadecimal ? 16 : 10) + static_cast<unsigned>(digit);
    // Checked after every digit, so a value above 32 bits is rejected before magnitude can grow
    // further.
    if (magnitude > 0xFFFFFFFFu) NotAnInteger(text);
  }

  if (hexadecimal) {
    // Eight hexadecimal digits are the 32 bits of the value, as in "$FFFFFFFF" for -1.
    const auto bits = static_cast<std::uint32_t>(negative ? 0u - magnitude : magnitude);
    return static_cast<std::int32_t>(bits);
  }
  // Decimal keeps the signed range: "-2147483648" is accepted, "2147483648" is not.
  if (negative ? magnitude > 2147483648u : magnitude > 2147483647u) NotAnInteger(text);
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude));
}

}  // namespace kivo
