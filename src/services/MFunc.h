// String utilities of the services: words of a text cut at a set of delimiter characters, and the
// text-to-integer conversion that reads an order id out of a URL.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kivo {

// A set of character codes 0 to 255, held as a 256-bit mask. A character above 255 is never a
// member.
class CharSet {
 public:
  constexpr CharSet() = default;
  // Codes above 255 are ignored.
  constexpr CharSet(std::initializer_list<char32_t> members) {
    for (char32_t code : members) Include(code);
  }

  constexpr void Include(char32_t code) {
    if (code <= 255) bits_[code >> 6] |= std::uint64_t{1} << (code & 63);
  }
  constexpr bool Contains(char32_t code) const {
    return code <= 255 && (bits_[code >> 6] >> (code & 63) & 1) != 0;
  }

 private:
  std::array<std::uint64_t, 4> bits_{};
};

// Words are the longest runs of characters (code points of the UTF-8 text) outside `delimiters`;
// leading, trailing and repeated delimiters make no empty words.
//
// The position, counted in characters from 1, of the first character of word `wordNumber`
// (counted from 1); 0 when the text holds fewer words, or `wordNumber` is below 1.
std::size_t FindWordStart(int wordNumber, std::string_view text, const CharSet& delimiters);

// Word `wordNumber` (counted from 1) of `text`, its bytes as they stand there; the empty text
// when there is no such word.
std::string PickWord(int wordNumber, std::string_view text, const CharSet& delimiters);

// Reads a 32-bit signed integer: optional leading blanks, an optional sign, then decimal digits,
// or hexadecimal digits after "$", "x", "X", "0x" or "0X"; nothing may follow. Hexadecimal takes
// up to eight digits, the 32 bits as written ("$FFFFFFFF" is -1). Throws std::invalid_argument
// "'TEXT' is not a valid integer value for Integer type" when the text is not such a number or the
// number does not fit.
std::int32_t StrToInt(std::string_view text);

}  // namespace kivo
