// The reply a handler fills in; the server turns it into bytes after the handler returns.
#pragma once

#include <string>

namespace kivo::http {

class Response {
 public:
  int Status() const { return status_; }
  void SetStatus(int status) { status_ = status; }
  // The media type of the Content-Type header; it also decides how the content is encoded: a type
  // naming "charset=utf-8" goes out in UTF-8, any other one character per byte ("?" above U+00FF).
  const std::string& ContentType() const { return contentType_; }
  void SetContentType(std::string contentType) { contentType_ = std::move(contentType); }
  // The body text as UTF-8; replaces what was there.
  const std::string& Content() const { return content_; }
  void SetContent(std::string content) { content_ = std::move(content); }

 private:
  int status_ = 200;
  std::string contentType_;
  std::string content_;
};

}  // namespace kivo::http
