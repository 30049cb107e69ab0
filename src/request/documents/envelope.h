// The reply shapes that services and the dispatcher share.
#pragma once

#include <string>
#include <string_view>

namespace kivo::json {

// {"success":false,"error":<message>}: how every caught or dispatched failure is answered.
std::string FailureDocument(std::string_view message);

}  // namespace kivo::json
