// Text helpers shared by every layer. Text is UTF-8 in memory throughout the system.
#pragma once

#include <string>
#include <string_view>

namespace kivo {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point that starts at `pos` and moves `pos` past it. An invalid, overlong,
// surrogate or truncated sequence yields U+FFFD and consumes its maximal invalid prefix
// (at least one byte), so decoding always makes progress.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `codePoint`; values that are not scalar values become U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

bool IsValidUtf8(std::string_view text);

// The text with every invalid sequence replaced by U+FFFD; returns the input unchanged when valid.
std::string ToValidUtf8(std::string_view text);

std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Bytes above 127 each become U+FFFD: how request lines and headers are read.
std::string AsciiToUtf8(std::string_view bytes);

// One byte per character: characters up to U+00FF as that byte, every other one as "?".
std::string Utf8ToLatin1(std::string_view text);

constexpr char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
constexpr char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);

// Letters a-z compare without regard to case; every other byte compares exactly.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix);

// Removes leading and trailing characters whose code is 32 or below.
std::string_view TrimControl(std::string_view text);
// Removes trailing blanks (code 32) only.
std::string_view TrimTrailingBlanks(std::string_view text);

}  // namespace kivo
