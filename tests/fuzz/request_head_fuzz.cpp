// The reading of a request from the bytes a client sends: the parser with the server's limits, fed
// in pieces as a connection would receive them, the Request built from it, its method, header
// fields and authorization, the server's scheme check and the Basic credentials check.
//
// The first input byte chooses how the rest arrives (in pieces of 1 to 127 bytes, or at once) and,
// with its top bit, small limits in place of the server's, so the limit paths get exercised too.
//
// Rules checked:
//   - the parser either finishes, fails with one of Beast's errors, or waits for more: nothing else;
//   - a finished request keeps within the limits, and what it hands out is UTF-8: method upper-case,
//     header values without blanks or controls around them;
//   - the scheme check refuses exactly a non-empty Authorization whose first word is not "Basic";
//   - the credentials check agrees with a plain reading of the Basic rule: after six characters,
//     the Base64 letters decode to exactly "<user>:<password>".
#include "fuzz_check.h"

#include "common/text.h"
#include "http/request.h"
#include "http/request_reader.h"
#include "http/server.h"
#include "http/server_replies.h"
#include "request/basic_authorization.h"
#include "request/sha256.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/error.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

using kivo::fuzz::Require;
namespace http = kivo::http;
namespace beast_http = boost::beast::http;

constexpr std::string_view kUser = "kivo";
constexpr std::string_view kPassword = "se:cret";  // a colon of its own: the split is at the first one

// What a Basic header carries, read plainly: drop six characters, keep the Base64 letters, turn
// each full group of four into three bytes and a last group of two or three into one or two.
std::string PlainBasicCredentials(std::string_view authorization) {
  std::size_t pos = 0;
  for (int i = 0; i < 6 && pos < authorization.size(); ++i) kivo::DecodeUtf8(authorization, pos);
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string letters;
  for (const char c : authorization.substr(pos)) {
    const std::size_t v = kAlphabet.find(c);
    if (v != std::string_view::npos) letters += static_cast<char>(v);
  }
  std::string bytes;
  std::size_t i = 0;
  for (; i + 4 <= letters.size(); i += 4) {
    const unsigned group = static_cast<unsigned>(letters[i]) << 18 | static_cast<unsigned>(letters[i + 1]) << 12 |
                           static_cast<unsigned>(letters[i + 2]) << 6 | static_cast<unsigned>(letters[i + 3]);
    bytes += static_cast<char>(group >> 16);
    bytes += static_cast<char>(group >> 8 & 0xFF);
    bytes += static_cast<char>(group & 0xFF);
  }
  const std::size_t rest = letters.size() - i;
  if (rest >= 2) bytes += static_cast<char>(letters[i] << 2 | letters[i + 1] >> 4);
  if (rest == 3) bytes += static_cast<char>((letters[i + 1] & 0xF) << 4 | letters[i + 2] >> 2);
  return kivo::ToValidUtf8(bytes);
}

void CheckCredentials(std::string_view authorization) {
  static const std::string passwordSha256 = kivo::Sha256Hex(kPassword);
  const bool carries = kivo::CarriesApiCredentials(authorization, kUser, passwordSha256);
  const bool expected = PlainBasicCredentials(authorization) == std::string(kUser) + ":" + std::string(kPassword);
  Require(carries == expected, carries ? "wrong credentials were accepted" : "right credentials were refused",
          authorization);
  Require(!kivo::CarriesApiCredentials(authorization, "", passwordSha256) &&
              !kivo::CarriesApiCredentials(authorization, kUser, ""),
          "credentials were accepted while a setting is empty", authorization);
}

bool HasBlankOrControlAround(std::string_view text) {
  return !text.empty() && (static_cast<unsigned char>(text.front()) <= 32 || static_cast<unsigned char>(text.back()) <= 32);
}

void CheckRequest(const http::Request& request, std::size_t maxBodyBytes) {
  // Each byte received gives at most one character of the content (U+FFFD for a stray byte).
  std::size_t characters = 0;
  for (std::size_t pos = 0; pos < request.Content().size(); ++characters) kivo::DecodeUtf8(request.Content(), pos);
  Require(characters <= maxBodyBytes, "a body above the limit was taken");
  Require(kivo::IsValidUtf8(request.Content()), "the content is not UTF-8");
  Require(kivo::IsValidUtf8(request.Path()), "the path is not UTF-8");
  Require(kivo::IsValidUtf8(request.QueryText()), "the query text is not UTF-8");
  for (const std::string* method : {&request.Method(), &request.LineMethod()}) {
    Require(kivo::IsValidUtf8(*method) && kivo::ToUpperAscii(*method) == *method, "a method is not upper-case UTF-8",
            *method);
  }
  if (request.LineMethod() != "POST") Require(request.Method() == request.LineMethod(), "a method was overridden");

  for (const std::string_view name : {"Host", "Content-Type", "Content-Length", "X-HTTP-Method-Override", "stock_date",
                                      "asset_acc", "custom", "account_type", ""}) {
    const std::string value = request.Header(name);
    Require(kivo::IsValidUtf8(value) && !HasBlankOrControlAround(value), "a header value is not trimmed UTF-8", value);
  }
  try {
    Require(kivo::IsValidUtf8(request.QueryField("id")), "a query field is not UTF-8");
  } catch (const std::runtime_error&) {
    // The decoding errors are the URL decoding target's concern.
  }

  const std::string authorization = request.Authorization();
  Require(authorization == request.Header("authorization"), "Authorization differs from its header field");
  const std::string_view scheme = std::string_view(authorization).substr(0, authorization.find(' '));
  Require(http::HasUnsupportedAuthorizationScheme(request) ==
              (!authorization.empty() && !kivo::EqualsIgnoreAsciiCase(scheme, "basic")),
          "the scheme check disagrees", authorization);
  CheckCredentials(authorization);
}

// Feeds the bytes in pieces of `piece` bytes (0: all at once) as a connection receives them: the
// header block is read first, then the body eagerly; the end of the input ends the stream.
// Gives the request when one was read whole.
std::optional<http::Request> Read(std::string_view bytes, std::size_t piece, std::size_t maxHeader, std::size_t maxBody) {
  http::RequestReader reader(maxHeader, maxBody);
  std::string received;
  std::size_t offset = 0;
  boost::beast::error_code error;
  while (!reader.is_done()) {
    if (offset == bytes.size()) {
      // As Beast's reads do: a stream that ends before any byte is no request at all.
      if (!reader.got_some()) return std::nullopt;
      reader.put_eof(error);
      break;
    }
    const std::size_t n = piece == 0 ? bytes.size() - offset : std::min(piece, bytes.size() - offset);
    received.append(bytes.substr(offset, n));
    offset += n;
    for (;;) {
      // An exact copy for each call, so that AddressSanitizer sees any read past what was received.
      const std::unique_ptr<char[]> exact = std::make_unique<char[]>(received.size());
      std::memcpy(exact.get(), received.data(), received.size());
      const std::size_t used = reader.put(boost::asio::buffer(exact.get(), received.size()), error);
      Require(used <= received.size(), "the parser took more than it was given");
      received.erase(0, used);
      if (error == beast_http::error::need_more) {
        error = {};
        break;
      }
      if (error || reader.is_done()) break;
      if (reader.is_header_done()) reader.eager(true);
      if (used == 0) break;
    }
    if (error) break;
  }
  if (error) {
    Require(error.category() == beast_http::make_error_code(beast_http::error::end_of_stream).category(),
            "the parser failed with an error of another kind", error.message());
    return std::nullopt;
  }
  if (!reader.is_done()) return std::nullopt;
  return reader.TakeRequest();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool smallLimits = (data[0] & 0x80) != 0;
  const std::size_t piece = data[0] & 0x7F;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const http::ServerOptions options;
  const std::size_t maxHeader = smallLimits ? 256 : options.maxHeaderBytes;
  const std::size_t maxBody = smallLimits ? 64 : options.maxBodyBytes;
  if (const std::optional<http::Request> request = Read(bytes, piece, maxHeader, maxBody))
    CheckRequest(*request, maxBody);

  // The credentials check also meets bytes that no parser has cleaned.
  CheckCredentials(bytes);
  return 0;
}
