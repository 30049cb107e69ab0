// The bytes of a reply.
#pragma once

#include "http/response.h"

#include <string>
#include <string_view>

namespace kivo::http {

inline constexpr std::string_view kHtmlUtf8ContentType = "text/html; charset=utf-8";

// The standard reason phrase of `status`; "Unknown" for a code that has none.
std::string_view ReasonPhrase(int status);

// The whole reply: status line, Content-Type, Content-Length, "Connection: close", then
// `extraHeaders` (complete lines, each ending in CRLF), a blank line and, unless `headersOnly`,
// the body. Content-Length is the body's length either way, so a HEAD reply tells what a GET
// would send.
// An empty content is replaced by "<HTML><BODY><B>" + code + " " + reason + "</B></BODY></HTML>" as
// text/html; charset=utf-8. A content without content type goes out as text/html; charset=utf-8.
// The body is encoded by the charset its content type names: UTF-8 for "utf-8", otherwise one
// byte per character with "?" for every character above U+00FF.
std::string WriteReply(const Response& response, bool headersOnly, std::string_view extraHeaders = {});

}  // namespace kivo::http
