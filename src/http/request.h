// One HTTP request as handlers see it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kivo::http {

// A header field as received: name and value bytes, folded lines already joined with one blank.
struct HeaderField {
  std::string name;
  std::string value;
};

class Request {
 public:
  // `method` and `target` as on the request line; `body` as received (after any chunked coding).
  Request(std::string_view method, std::string_view target, std::vector<HeaderField> headers, std::string body);

  // The request line's method upper-cased; a POST carrying "X-HTTP-Method-Override",
  // "X-HTTP-Method" or "X-METHOD-OVERRIDE" (the first non-empty one, in that order) takes that
  // header's value, upper-cased.
  const std::string& Method() const { return method_; }
  // The method word of the request line itself, upper-cased, whatever the override headers say.
  const std::string& LineMethod() const { return lineMethod_; }
  // The target before the first "?", percent-decoded, as UTF-8.
  const std::string& Path() const { return path_; }
  // The target after the first "?", as received; empty when there is no "?".
  const std::string& QueryText() const { return queryText_; }
  // The decoded value of the query entry `name` (see FindQueryField); throws std::runtime_error
  // with the decoding error texts.
  std::string QueryField(std::string_view name) const;
  // The value of the first header named `name` (ASCII letter case ignored), trimmed of characters
  // of code 32 and below, each byte above 127 read as U+FFFD; empty text when there is none.
  std::string Header(std::string_view name) const;
  std::string Authorization() const { return Header("Authorization"); }
  // The body as UTF-8, whatever charset the content type names; invalid sequences as U+FFFD.
  const std::string& Content() const { return content_; }

 private:
  std::vector<HeaderField> headers_;
  std::string lineMethod_;
  std::string method_;
  std::string path_;
  std::string queryText_;
  std::string rawQuery_;
  std::string content_;
};

}  // namespace kivo::http
