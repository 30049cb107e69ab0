// The Basic credentials check of the API.
#pragma once

#include <string>
#include <string_view>

namespace kivo {

// Base64 that skips every character outside the alphabet (padding and blanks included) and drops
// the bits at the end that do not fill a whole byte.
std::string DecodeBase64Lenient(std::string_view text);

// True when the Authorization header value carries the API credentials: the first six
// characters ("Basic" and its blank) are dropped unchecked, the rest is decoded as Base64 and
// read as UTF-8, split at its first ":" into user name and password; the user name must equal
// `user` exactly and the SHA-256 of the password's UTF-8 bytes, in lower-case hex, must equal
// `passwordSha256`. False for every caller while either setting is empty. The digests are
// compared in constant time.
bool CarriesApiCredentials(std::string_view authorization, std::string_view user, std::string_view passwordSha256);

}  // namespace kivo
