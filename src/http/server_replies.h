// The replies the server gives by itself, without calling the handler, or in place of a handler's
// reply when it threw.
#pragma once

#include "http/request.h"
#include "http/response.h"

#include <string_view>

namespace kivo::http {

// Sent with the 401 below.
inline constexpr std::string_view kBasicChallengeHeader = "WWW-Authenticate: Basic\r\n";

// True when the request has an Authorization header whose scheme (the word before the first
// blank) is not "Basic" in any letter case. An empty header names no scheme and passes.
bool HasUnsupportedAuthorizationScheme(const Request& request);

// 401 "Unsupported authorization scheme." as text/html; charset=utf-8.
Response UnsupportedAuthorizationSchemeReply();

// 500 for a request that found every handler slot taken.
Response ConcurrencyLimitReply();

// Turns `response` into the 500 page for an exception that escaped the handler, built from the
// exception's message and the request path; the content type stays as the handler set it, or
// becomes text/html; charset=utf-8.
void SetInternalErrorReply(Response& response, std::string_view message, std::string_view path);

}  // namespace kivo::http
