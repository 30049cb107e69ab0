#include "http/request_reader.h"

#include "common/text.h"

#include <algorithm>

namespace kivo::http {

namespace http = boost::beast::http;

RequestReader::RequestReader(std::size_t maxHeaderBytes, std::size_t maxBodyBytes) {
  header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(maxHeaderBytes, UINT32_MAX)));
  body_limit(static_cast<std::uint64_t>(maxBodyBytes));
}

Request RequestReader::TakeRequest() {
  return Request(method_, target_, std::move(headers_), std::move(body_));
}

void RequestReader::on_request_impl(http::verb, string_view method, string_view target, int version, error_code&) {
  method_.assign(method.data(), method.size());
  target_.assign(target.data(), target.size());
  version_ = version;
}

void RequestReader::on_field_impl(http::field name, string_view nameText, string_view value, error_code&) {
  if (name == http::field::expect && EqualsIgnoreAsciiCase({value.data(), value.size()}, "100-continue"))
    expectsContinue_ = true;
  headers_.push_back({std::string(nameText.data(), nameText.size()), std::string(value.data(), value.size())});
}

void RequestReader::on_body_init_impl(const boost::optional<std::uint64_t>& contentLength, error_code&) {
  // The declared length is within the body limit here, but a client that declares much and sends
  // little must not make every connection hold that much memory: grow as the bytes arrive.
  constexpr std::uint64_t kMostReservedAhead = 64 * 1024;
  if (contentLength) body_.reserve(static_cast<std::size_t>(std::min(*contentLength, kMostReservedAhead)));
}

std::size_t RequestReader::on_body_impl(string_view data, error_code&) {
  body_.append(data.data(), data.size());
  return data.size();
}

std::size_t RequestReader::on_chunk_body_impl(std::uint64_t, string_view data, error_code&) {
  body_.append(data.data(), data.size());
  return data.size();
}

}  // namespace kivo::http
