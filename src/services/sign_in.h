// Service of the stock-taking app's sign-in: a Kivo user's name and password checked against the
// users of the Kivo database.
#pragma once

#include "http/request.h"
#include "request/webModule.h"

#include <string>

namespace kivo {

// loginkivouser: the body's `username` and `password` (missing or null: empty) compared, as bound
// parameters, with USER_NAME and PASSW of SECURITY. A match answers the stored user name, the
// full name and the configured Kivo edition; no match answers `loggedIn` false with the message
// "Нэр эсвэл нууц үг буруу байна!!!". Neither is an error; failures escape to the dispatcher.
void LoginUser(Twebdm& module, const http::Request& request, std::string& replyText);

}  // namespace kivo
