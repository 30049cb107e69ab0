// The module's actions: which handler answers which path and method.
#pragma once

#include <span>
#include <string_view>

namespace kivo {

enum class RouteHandler {
  DefaultPage,        // WebModule1DefaultHandlerAction
  GetTest,            // webdmgettestAction
  OrderInfo,          // webdmorderinfoAction: the Basic check, then the service named by the action
  QPayPayment,        // webdmqpaypaymentAction
  CheckQPayResponse,  // webdmcheckqpayResponseAction
};

struct Route {
  std::string_view action;  // the action's name; webdmorderinfoAction calls the service of this name
  std::string_view path;    // "/" counts as empty; may hold the wildcards "*", "?" and "[...]" sets
  std::string_view method;  // "" for any method, else an exact upper-case method
  RouteHandler handler;
};

// The fifteen actions in the order they are tried.
std::span<const Route> Routes();

// The default action, answering what no other action matched.
const Route& DefaultRoute();

// Whether `pattern` matches the whole of `path`: letters a-z without regard to case, every other
// character exactly; "*" matches any run, "?" one character, "[abc]" / "[a-z]" / "[!a]" a set.
// A path of exactly "/" counts as empty on either side.
bool PathMatches(std::string_view pattern, std::string_view path);

// The first action whose method and path match, else the default action.
const Route& ChooseRoute(std::string_view method, std::string_view path);

}  // namespace kivo
