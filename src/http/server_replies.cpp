#include "http/server_replies.h"

#include "common/text.h"
#include "http/reply_writer.h"

namespace kivo::http {

bool HasUnsupportedAuthorizationScheme(const Request& request) {
  const std::string authorization = request.Authorization();
  if (authorization.empty()) return false;
  const std::string_view scheme = std::string_view(authorization).substr(0, authorization.find(' '));
  return !EqualsIgnoreAsciiCase(scheme, "Basic");
}

Response UnsupportedAuthorizationSchemeReply() {
  Response response;
  response.SetStatus(401);
  response.SetContentType(std::string(kHtmlUtf8ContentType));
  response.SetContent("Unsupported authorization scheme.");
  return response;
}

Response ConcurrencyLimitReply() {
  Response response;
  response.SetStatus(500);
  response.SetContentType(std::string(kHtmlUtf8ContentType));
  response.SetContent("Maximum number of concurrent connections exceeded.  Please try again later");
  return response;
}

void SetInternalErrorReply(Response& response, std::string_view message, std::string_view path) {
  std::string page = "<html><body><h1>Internal Application Error</h1>\r\n<p>";
  page.append(message).append("\r\n<p><hr width=\"100%\"><i>").append(path).append("</i></body></html>");
  response.SetStatus(500);
  if (response.ContentType().empty()) response.SetContentType(std::string(kHtmlUtf8ContentType));
  response.SetContent(std::move(page));
}

}  // namespace kivo::http
