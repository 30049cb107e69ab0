// Parses the bytes of one request into the parts of a Request, with the size limits set on
// purpose. Used by a connection only.
#pragma once

#include "http/request.h"

#include <boost/beast/http/basic_parser.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace kivo::http {

class RequestReader : public boost::beast::http::basic_parser<true> {
 public:
  // A header block above `maxHeaderBytes` fails with error::header_limit, a body above
  // `maxBodyBytes` with error::body_limit; a declared Content-Length above it fails as soon as
  // the header is read, before any of the body is taken in.
  RequestReader(std::size_t maxHeaderBytes, std::size_t maxBodyBytes);

  // True when the client asked for "100 Continue" before it sends the body (HTTP/1.1 only).
  bool ExpectsContinue() const { return expectsContinue_ && version_ >= 11; }

  // The request read; call once, after is_done().
  Request TakeRequest();

 private:
  using string_view = boost::beast::string_view;
  using error_code = boost::beast::error_code;

  void on_request_impl(boost::beast::http::verb, string_view method, string_view target, int version,
                       error_code&) override;
  void on_response_impl(int, string_view, int, error_code&) override {}
  void on_field_impl(boost::beast::http::field name, string_view nameText, string_view value, error_code&) override;
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& contentLength, error_code&) override;
  std::size_t on_body_impl(string_view data, error_code&) override;
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, string_view data, error_code&) override;
  void on_finish_impl(error_code&) override {}

  std::string method_;
  std::string target_;
  int version_ = 11;
  bool expectsContinue_ = false;
  std::vector<HeaderField> headers_;
  std::string body_;
};

}  // namespace kivo::http
