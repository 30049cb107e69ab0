/*
 * Each Twebdm opens its own database connection when built, reporting rather than throwing when
 * that fails, and then serves requests one at a time. HandleRequest picks the action from the
 * route table and switches to its handler. The order-info handler checks Basic credentials, looks
 * up the service named by the action in the shared registry and turns its result or exception into
 * a JSON reply, while the two QPay handlers leave the whole reply to registry functions.
 */
#include "request/webModule.h"

#include "request/basic_authorization.h"
#include "request/documents/documents.h"

#include <stdexcept>

namespace kivo {

namespace {

constexpr std::string_view kJson = "application/json";

constexpr std::string_view kDefaultPage =
    "<html><head><title>Web Server Application</title></head><body>Web Server Application</body></html>";

// The reply to failed credentials: success false, with data saying the caller is not logged in.
std::string NotAuthorizedDocument() {
  auto data = json::Object::New();
  data->SetBoolean("loggedIn", false);
  data->SetString("userName", "");
  data->SetString("fullName", "");
  data->SetString("kivoVersion", "");
  data->SetString("message", "not Authorized");
  auto reply = json::Object::New();
  reply->SetBoolean("success", false);
  reply->SetObject("data", data);
  return reply->ToCompact();
}

}  // namespace

db::ConnectionSettings ModuleConnectionSettings(const Settings& settings, const std::filesystem::path& programFolder) {
  db::ConnectionSettings options;
  options.database = settings.dataPath;
  options.user = settings.userName;
  options.password = settings.password;
  // The XE4 database uses UTF8, any other UNICODE_FSS. A client library is set only when the
  // program folder holds a regular libfbclient.so; an error while checking is ignored and leaves
  // it unset.
  if (settings.isKivoXE4) {
    options.charset = "UTF8";
    const std::filesystem::path ownLibrary = programFolder / "libfbclient.so";
    std::error_code ignored;
    if (std::filesystem::is_regular_file(ownLibrary, ignored)) options.clientLibrary = ownLibrary.string();
  } else {
    options.charset = "UNICODE_FSS";
  }
  return options;
}

// Members are built in declaration order, so the connection exists before qrySQL and spNew_ID are
// tied to it, and environment_ is set before WebModuleCreate reads its callback.
Twebdm::Twebdm(const ModuleEnvironment& environment)
    : UniConnection(ModuleConnectionSettings(*environment.settings, environment.programFolder)),
      qrySQL(UniConnection),
      spNew_ID(UniConnection),
      environment_(environment),
      log_(environment.programFolder) {
  WebModuleCreate();
}

void Twebdm::WebModuleCreate() {
  try {
    UniConnection.Open();
  } catch (const std::exception& error) {
    // Every exception is reported under the class name EDatabaseError; with no callback the
    // failure goes unreported, and either way the module is still made.
    if (environment_.connectionFailed) environment_.connectionFailed("EDatabaseError", error.what());
  }
}

bool Twebdm::IsAuthorized(std::string_view authorization) const {
  return CarriesApiCredentials(authorization, settings().user, settings().passwordSha256);
}

void Twebdm::HandleRequest(const http::Request& request, http::Response& response) {
  const Route& action = ChooseRoute(request.Method(), request.Path());
  // Every RouteHandler value has a case, so each request reaches exactly one handler.
  switch (action.handler) {
    case RouteHandler::DefaultPage:
      WebModule1DefaultHandlerAction(request, response);
      break;
    case RouteHandler::GetTest:
      webdmgettestAction(request, response);
      break;
    case RouteHandler::OrderInfo:
      webdmorderinfoAction(action, request, response);
      break;
    case RouteHandler::QPayPayment:
      webdmqpaypaymentAction(request, response);
      break;
    case RouteHandler::CheckQPayResponse:
      webdmcheckqpayResponseAction(request, response);
      break;
  }
}

void Twebdm::WebModule1DefaultHandlerAction(const http::Request&, http::Response& response) {
  response.SetContent(std::string(kDefaultPage));
}

void Twebdm::webdmgettestAction(const http::Request& request, http::Response& response) {
  // Wrong credentials leave the reply empty: the client then sees the plain 200 page, and only
  // {"success":true} tells it that both the address and the credentials are right.
  if (!IsAuthorized(request.Authorization())) return;
  response.SetContent(R"({"success":true})");
  response.SetContentType(std::string(kJson));
}

void Twebdm::webdmorderinfoAction(const Route& action, const http::Request& request, http::Response& response) {
  if (!IsAuthorized(request.Authorization())) {
    response.SetContentType(std::string(kJson));
    response.SetContent(NotAuthorizedDocument());
    response.SetStatus(401);
    return;
  }
  try {
    std::string replyText = request.Content();
    const auto& services = environment_.registry->services;
    // Looked up by the route's action name, compared exactly, so a route whose service was not
    // registered ends in the 500 reply below.
    const auto service = services.find(action.action);
    if (service == services.end())
      throw std::runtime_error("The service of \"" + std::string(action.action) + "\" is not available");
    service->second(*this, request, replyText);
    // Type and status are set only after the service returns, so a throwing service leaves them to
    // the catch. A service that writes a failure document without throwing is still answered with
    // 200.
    response.SetContentType(std::string(kJson));
    response.SetStatus(200);
    response.SetContent(std::move(replyText));
  } catch (const std::exception& error) {
    // A failing log escapes from here and the server answers with its own error page.
    WriteConnectLog(error.what());
    // Any exception, the missing service included, becomes status 500 with a failure document
    // carrying its message.
    response.SetStatus(500);
    response.SetContentType(std::string(kJson));
    response.SetContent(json::FailureDocument(error.what()));
  }
}

void Twebdm::webdmqpaypaymentAction(const http::Request& request, http::Response& response) {
  // No try here, unlike the order-info handler: a missing handler, and anything the handler
  // throws, leave HandleRequest.
  if (environment_.registry->qpayPayment == nullptr) throw std::runtime_error("The QPay payment notification is not available");
  environment_.registry->qpayPayment(*this, request, response);
}

void Twebdm::webdmcheckqpayResponseAction(const http::Request& request, http::Response& response) {
  if (environment_.registry->checkQPayResponse == nullptr) throw std::runtime_error("The QPay status check is not available");
  environment_.registry->checkQPayResponse(*this, request, response);
}

}  // namespace kivo
