/*
 * Builds the replies the server sends in place of the handler's: a check that refuses any
 * Authorization scheme other than Basic, fixed HTML replies for that refusal and for a full set of
 * handler slots, and the internal-error page that overwrites a handler's response.
 */
#include "http/server_replies.h"

#include "common/text.h"
#include "http/reply_writer.h"

namespace kivo::http {

bool HasUnsupportedAuthorizationScheme(const Request& request) {
  const std::string authorization = request.Authorization();
  if (authorization.empty()) return false;
  // With no blank, find gives npos and the whole value is the scheme: "Bearer x" and "Bearer" both
  // give true, "basic x" gives false.
  const std::string_view scheme = std::string_view(authorization).substr(0, authorization.find(' '));
  return !EqualsIgnoreAsciiCase(scheme, "Basic");
}

namespace {

Response HtmlReply(int status, std::string text) {
  Response response;
  response.SetStatus(status);
  response.SetContentType(std::string(kHtmlUtf8ContentType));
  response.SetContent(std::move(text));
  return response;
}

}  // namespace

Response UnsupportedAuthorizationSchemeReply() { return HtmlReply(401, "Unsupported authorization scheme."); }

Response ConcurrencyLimitReply() {
  return HtmlReply(500, "Maximum number of concurrent connections exceeded.  Please try again later");
}

void SetInternalErrorReply(Response& response, std::string_view message, std::string_view path) {
  std::string page = "<html><body><h1>Internal Application Error</h1>\r\n<p>";
  page.append(message).append("\r\n<p><hr width=\"100%\"><i>").append(path).append("</i></body></html>");
  response.SetStatus(500);
  if (response.ContentType().empty()) response.SetContentType(std::string(kHtmlUtf8ContentType));
  response.SetContent(std::move(page));
}

}  // namespace kivo::http
