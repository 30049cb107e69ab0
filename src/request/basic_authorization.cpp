/*
 * Checks Basic credentials: the header value past its first six characters is Base64-decoded
 * leniently and split into user and password, and the SHA-256 hex of the password is compared with
 * the stored digest. EqualInConstantTime's running time depends on the lengths, not on where the
 * texts differ.
 */
#include "request/basic_authorization.h"

#include "common/text.h"
#include "request/sha256.h"

#include <array>

namespace kivo {

namespace {

constexpr std::array<signed char, 256> MakeBase64Table() {
  std::array<signed char, 256> table{};
  for (auto& v : table) v = -1;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Each alphabet character maps to its 6-bit value; every other byte stays -1, which
  // DecodeBase64Lenient skips.
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
  return table;
}

constexpr auto kBase64 = MakeBase64Table();

// Skips `count` characters (code points) of UTF-8 text.
std::string_view DropCharacters(std::string_view text, int count) {
  std::size_t pos = 0;
  for (int i = 0; i < count && pos < text.size(); ++i) DecodeUtf8(text, pos);
  return text.substr(pos);
}

bool EqualInConstantTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

std::string DecodeBase64Lenient(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const int v = kBase64[static_cast<unsigned char>(c)];
    if (v < 0) continue;
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    // A byte is emitted each time eight bits are buffered: "QQ" gives 12 bits, so one byte 0x41
    // plus four leftover bits that are dropped; only the low bits of buffer are read, so its
    // unsigned wraparound is harmless.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

bool CarriesApiCredentials(std::string_view authorization, std::string_view user, std::string_view passwordSha256) {
  if (user.empty() || passwordSha256.empty()) return false;
  const std::string credentials = ToValidUtf8(DecodeBase64Lenient(DropCharacters(authorization, 6)));
  const std::size_t colon = credentials.find(':');
  const std::string_view given = credentials;
  // Without a colon the whole text is the password and the user is empty, which never equals the
  // non-empty user.
  const std::string_view givenUser = colon == std::string::npos ? std::string_view{} : given.substr(0, colon);
  const std::string_view givenPassword = colon == std::string::npos ? given : given.substr(colon + 1);
  // Hash whatever was given, so a wrong user name costs the same time as a wrong password.
  const bool passwordRight = EqualInConstantTime(Sha256Hex(givenPassword), passwordSha256);
  return EqualInConstantTime(givenUser, user) && passwordRight;
}

}  // namespace kivo
