// Services: user sign-in.
#include "services/sign_in.h"

#include "database/query.h"
#include "request/documents/documents.h"
#include "services/service_registry.h"

namespace kivo {

namespace {

// The name and password are bound as parameters, never pasted into the statement text.
constexpr std::string_view kLoginSql =
    "select user_name,MASTER_NAME from security where USER_NAME=:username and PASSW=:password";

constexpr std::string_view kWrongNameOrPassword = "Нэр эсвэл нууц үг буруу байна!!!";

}  // namespace

void LoginUser(Twebdm& module, const http::Request&, std::string& replyText) {
  // On entry `replyText` holds the request body; it is replaced by the answer at the end.
  const auto body = json::Object::Parse(replyText);
  // The password is compared as it arrived: the Kivo system stores it that way.
  std::string password = body->GetString("password");
  std::string userName = body->GetString("username");

  db::Query& qrySQL = module.qrySQL;
  qrySQL.Close();
  qrySQL.SetSql(kLoginSql);
  qrySQL.SetString("username", std::move(userName));
  qrySQL.SetString("password", std::move(password));
  qrySQL.Open();

  auto data = json::Object::New();
  auto reply = json::Object::New();
  // No matching row is the only way to get `loggedIn` false.
  if (qrySQL.IsEmpty()) {
    data->SetBoolean("loggedIn", false);
    data->SetString("userName", "");
    data->SetString("fullName", "");
    data->SetString("kivoVersion", "");
    // `message` appears only on a failed sign-in. `success` is true either way, since a wrong
    // password is not an error.
    reply->SetString("message", kWrongNameOrPassword);
  } else {
    data->SetBoolean("loggedIn", true);
    data->SetString("userName", qrySQL.AsString("user_name"));
    data->SetString("fullName", qrySQL.AsString("MASTER_NAME"));
    // Only a successful sign-in returns the configured Kivo edition; the failure branch sends it
    // empty.
    data->SetString("kivoVersion", module.settings().kivoVersion);
  }
  reply->SetBoolean("success", true);
  reply->SetObject("data", std::move(data));
  replyText = reply->ToCompact();
}

void RegisterSignInServices(ServiceRegistry& registry) { registry.services["loginkivouser"] = &LoginUser; }

}  // namespace kivo
