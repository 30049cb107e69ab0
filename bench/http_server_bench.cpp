// A stand-in for the request-handling module while measuring the HTTP server: answers every
// request as the credential test route does, {"success":true} as application/json for good Basic
// credentials (user name compared exactly, password by its SHA-256 digest), the empty reply
// otherwise. Used by http_bench.sh; runs until interrupted.
//
//   http_server_bench [--port N] [--user NAME] [--password-sha256 HEX]
//   (defaults: port 18080, user "bench", the digest of the password "bench")
#include "http/server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Sha256Hex(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 15]);
  }
  return hex;
}

std::string DecodeBase64(std::string_view text) {
  std::string bytes(text.size() / 4 * 3 + 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0) return {};
  bytes.resize(static_cast<std::size_t>(length));
  // EVP_DecodeBlock counts the padding as zero bytes.
  for (std::size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) bytes.pop_back();
  return bytes;
}

bool IsAuthorized(const std::string& header, const std::string& user, const std::string& passwordSha256) {
  if (header.size() <= 6) return false;
  const std::string credentials = DecodeBase64(std::string_view(header).substr(6));
  const std::size_t colon = credentials.find(':');
  if (colon == std::string::npos) return false;
  return credentials.compare(0, colon, user) == 0 && Sha256Hex(credentials.substr(colon + 1)) == passwordSha256;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 18080;
  std::string user = "bench";
  std::string passwordSha256 = Sha256Hex("bench");
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--user") == 0) user = argv[i + 1];
    else if (std::strcmp(argv[i], "--password-sha256") == 0) passwordSha256 = argv[i + 1];
  }

  // Like the real test route, the stand-in answers at once, on the thread that read the request.
  kivo::http::Server server(
      [&](const kivo::http::Request& request, kivo::http::Response& response) {
        if (!IsAuthorized(request.Authorization(), user, passwordSha256)) return;
        response.SetContentType("application/json");
        response.SetContent("{\"success\":true}");
      },
      {}, [](const kivo::http::Request&) { return true; });
  server.Start(static_cast<std::uint16_t>(port));
  std::printf("listening on port %u\n", server.Port());
  std::fflush(stdout);

  boost::asio::io_context context;
  boost::asio::signal_set signals(context, SIGINT, SIGTERM);
  signals.async_wait([](const boost::system::error_code&, int) {});
  context.run();
  server.Stop();
  return 0;
}
