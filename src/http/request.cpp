/*
 * Builds the Request handlers see: the constructor fixes the effective method, splits the target
 * at its first "?" into a decoded path and the query, and repairs the body to UTF-8 once;
 * QueryField and Header decode again on each call.
 */
#include "http/request.h"

#include "common/text.h"
#include "http/url_decoding.h"

namespace kivo::http {

Request::Request(std::string_view method, std::string_view target, std::vector<HeaderField> headers, std::string body)
    : headers_(std::move(headers)), lineMethod_(ToUpperAscii(AsciiToUtf8(method))), content_(std::move(body)) {
  method_ = lineMethod_;
  if (method_ == "POST") {
    for (const std::string_view overrideName : {"X-HTTP-Method-Override", "X-HTTP-Method", "X-METHOD-OVERRIDE"}) {
      const std::string value = Header(overrideName);
      if (!value.empty()) {
        method_ = ToUpperAscii(value);
        break;
      }
    }
  }

  const std::size_t question = target.find('?');
  path_ = DecodePath(target.substr(0, question));
  if (question != std::string_view::npos) {
    // rawQuery_ keeps the undecoded bytes so QueryField can turn %XX escapes into bytes;
    // queryText_ holds only the ASCII reading of them.
    rawQuery_ = target.substr(question + 1);
    queryText_ = AsciiToUtf8(rawQuery_);
  }

  if (!IsValidUtf8(content_)) content_ = ToValidUtf8(content_);
}

std::string Request::QueryField(std::string_view name) const { return FindQueryField(rawQuery_, name); }

std::string Request::Header(std::string_view name) const {
  for (const HeaderField& field : headers_)
    if (EqualsIgnoreAsciiCase(field.name, name)) return AsciiToUtf8(TrimControl(field.value));
  return {};
}

}  // namespace kivo::http
