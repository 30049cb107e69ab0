// The services that the module's handlers call, supplied by the services layer when the program
// is put together, so that this layer does not depend on it.
#pragma once

#include "http/request.h"
#include "http/response.h"

#include <map>
#include <string>

namespace kivo {

class Twebdm;

// A service called by webdmorderinfoAction: `replyText` holds the request body on entry and the
// reply document on return; a failure is an exception whose message the client receives.
using ServiceFn = void (*)(Twebdm& module, const http::Request& request, std::string& replyText);

// A handler that builds its whole reply itself.
using HandlerFn = void (*)(Twebdm& module, const http::Request& request, http::Response& response);

struct ServiceRegistry {
  std::map<std::string, ServiceFn, std::less<>> services;  // by action name, compared exactly
  HandlerFn qpayPayment = nullptr;        // the QPay payment notification
  HandlerFn checkQPayResponse = nullptr;  // the QPay payment status check
};

}  // namespace kivo
