/*
 * Converts text between UTF-8, UTF-16, Latin-1 and raw bytes, and provides case and trimming
 * helpers that act on ASCII only. DecodeUtf8 and AppendUtf8 are the core: the UTF-8 and UTF-16
 * conversions decode with the first and encode with the second, so ill-formed input becomes U+FFFD
 * in the same way everywhere. IsValidUtf8 tells a U+FFFD that is really in the text from one
 * produced for bad bytes, which lets ToValidUtf8 return valid text unchanged. The trim helpers
 * return views into their argument, so each result lives only as long as the input.
 */
#include "common/text.h"

namespace kivo {

namespace {

// A continuation byte has the bit pattern 10xxxxxx, that is 0x80 to 0xBF.
constexpr bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// Reads text[pos] without a bounds check, so pos must be below text.size(); every caller here
// loops only while it is. Example: E2 82 AC gives 0x2, then 0x82, then 0x20AC, and pos ends three
// bytes further on.
char32_t DecodeUtf8(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int length;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // Leads C0 and C1 could only start overlong two-byte forms, and F5 to FF would exceed U+10FFFF,
  // so all of them fall to the final else.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;        // no overlong forms
    else if (lead == 0xED) hi = 0x9F;   // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    else if (lead == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
  } else {
    // A stray continuation byte or an excluded lead byte consumes exactly one byte.
    ++pos;
    return kReplacementCharacter;
  }
  std::size_t i = pos + 1;
  for (int k = 1; k < length; ++k, ++i) {
    if (i >= text.size()) {
      // A truncated sequence consumes everything up to the end, so pos becomes text.size().
      pos = i;
      return kReplacementCharacter;
    }
    const unsigned char c = byte(i);
    // Only the second byte has a narrowed range, which rejects overlong forms, surrogates and
    // values above U+10FFFF before any bits are combined.
    const bool ok = (k == 1) ? (c >= lo && c <= hi) : IsContinuation(c);
    if (!ok) {
      // pos stops at the offending byte so that the next call decodes it afresh. E0 80 41 gives
      // U+FFFD for E0, then U+FFFD for 80, then 'A'.
      pos = i;
      return kReplacementCharacter;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  pos = i;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Values that are not scalar values are written as the three bytes EF BF BD instead of as
  // ill-formed output.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // Example: U+00E9 gives 0xC0|3 = C3, then 0x80|0x29 = A9.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // ASCII bytes skip the decoder.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const char32_t cp = DecodeUtf8(text, pos);
    // A genuine U+FFFD in the text is three bytes EF BF BD; a replacement for bad input is not.
    if (cp == kReplacementCharacter && text.substr(start, pos - start) != "\xEF\xBF\xBD") return false;
  }
  return true;
}

std::string ToValidUtf8(std::string_view text) {
  // Valid input is copied once, without decoding and re-encoding it.
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  // Each rejected byte may become three output bytes, so the extra room is only a start.
  out.reserve(text.size() + 8);
  std::size_t pos = 0;
  while (pos < text.size()) AppendUtf8(out, DecodeUtf8(text, pos));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = DecodeUtf8(text, pos);
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      // Example: U+1F600 gives v = 0xF600, so the pair is D83D DE00.
      const char32_t v = cp - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cu = text[i];
    // A high surrogate combines only with a low surrogate that follows it directly; ++i then skips
    // that low half.
    if (cu >= 0xD800 && cu <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cu = 0x10000 + ((cu - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, cu);  // a lone surrogate becomes U+FFFD there
  }
  return out;
}

std::string AsciiToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    // Each byte from 0x80 up becomes three output bytes.
    if (static_cast<unsigned char>(c) < 0x80) out.push_back(c);
    else out += "\xEF\xBF\xBD";
  }
  return out;
}

std::string Utf8ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++pos;
      continue;
    }
    const char32_t cp = DecodeUtf8(text, pos);
    // Invalid sequences decode to U+FFFD, which is above 0xFF, so they also become '?'. C3 A9
    // gives the single byte E9.
    out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
  }
  return out;
}

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  // Only A-Z and a-z change; bytes from 0x80 up are copied as they are.
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToUpperAscii(c);
  return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  // Folding never changes a length, so texts of different sizes can be rejected at once.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  return true;
}

bool StartsWithIgnoreAsciiCase(std::string_view text, std::string_view prefix) {
  // The size test lets a text shorter than the prefix fail before any comparison.
  return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

std::string_view TrimControl(std::string_view text) {
  // Bytes 0 to 32 cover NUL, tab, CR, LF and space; the unsigned casts keep bytes from 0x80 up. A
  // text made only of such bytes gives an empty view.
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return text.substr(b, e - b);
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  std::size_t e = text.size();
  while (e > 0 && text[e - 1] == ' ') --e;
  return text.substr(0, e);
}

}  // namespace kivo
