/*
 * Builds the complete bytes of an HTTP/1.1 reply from a Response: a status line with its reason
 * phrase, then Content-Type, Content-Length, Connection: close, the caller's extra headers, and
 * the body unless only headers are wanted. An empty body is replaced by a small HTML page that
 * names the status. A non-ASCII body whose charset is not UTF-8 is converted to Latin-1 first.
 */
#include "http/reply_writer.h"

#include "common/text.h"

#include <ostream>  // boost/beast/http/status.hpp needs it and does not include it

#include <boost/beast/http/status.hpp>

namespace kivo::http {

namespace {

// True when the media type's charset parameter names UTF-8.
bool NamesUtf8(std::string_view contentType) {
  std::size_t pos = contentType.find(';');
  // Visits each parameter after a ';'. For the last one, next is npos, so substr takes the rest.
  // The first charset parameter decides the result; e.g. "text/html; charset=\"UTF-8\"" strips the
  // quotes and yields true.
  while (pos != std::string_view::npos) {
    const std::size_t next = contentType.find(';', pos + 1);
    std::string_view parameter = TrimControl(contentType.substr(pos + 1, next - pos - 1));
    pos = next;
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos || !EqualsIgnoreAsciiCase(TrimControl(parameter.substr(0, equals)), "charset"))
      continue;
    std::string_view value = TrimControl(parameter.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return EqualsIgnoreAsciiCase(value, "utf-8") || EqualsIgnoreAsciiCase(value, "utf8");
  }
  return false;
}

bool IsAscii(std::string_view text) {
  unsigned char any = 0;
  // ORs all bytes together, so any byte at 0x80 or above sets the top bit; empty text counts as
  // ASCII.
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

}  // namespace

std::string_view ReasonPhrase(int status) {
  if (status < 0 || status > 999) return "Unknown";
  const auto phrase = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(status));
  // A phrase that starts with '<' is taken as the library having no phrase for the code.
  if (phrase.empty() || phrase.front() == '<') return "Unknown";
  return {phrase.data(), phrase.size()};
}

std::string WriteReply(const Response& response, bool headersOnly, std::string_view extraHeaders) {
  const std::string status = std::to_string(response.Status());
  const std::string_view reason = ReasonPhrase(response.Status());

  std::string emptyReplyPage;
  std::string_view contentType = response.ContentType();
  std::string_view content = response.Content();
  if (content.empty()) {
    emptyReplyPage.append("<HTML><BODY><B>").append(status).append(" ").append(reason).append("</B></BODY></HTML>");
    content = emptyReplyPage;
    contentType = kHtmlUtf8ContentType;
  } else if (contentType.empty()) {
    contentType = kHtmlUtf8ContentType;
  }
  std::string latin1Body;
  // This runs before Content-Length is written, so the length counts the converted bytes.
  if (!NamesUtf8(contentType) && !IsAscii(content)) {
    latin1Body = Utf8ToLatin1(content);
    content = latin1Body;
  }

  std::string reply;
  reply.reserve(128 + contentType.size() + extraHeaders.size() + (headersOnly ? 0 : content.size()));
  reply.append("HTTP/1.1 ").append(status).append(" ").append(reason).append("\r\n");
  reply.append("Content-Type: ").append(contentType).append("\r\n");
  reply.append("Content-Length: ").append(std::to_string(content.size())).append("\r\n");
  reply.append("Connection: close\r\n");
  reply.append(extraHeaders);
  reply.append("\r\n");
  // Headers-only replies still carry the full body's Content-Length, as HEAD requires.
  if (!headersOnly) reply.append(content);
  return reply;
}

}  // namespace kivo::http
