// Services of reference lists: item classes, accounts and vendors. Each answers its own failure
// document (`success` false, `error` the message) with status 200 when its database work fails.
#pragma once

#include "http/request.h"
#include "request/webModule.h"

#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// itemclass: every item class by name, `itemclass_id` and `name`.
void GetItemClasses(Twebdm& module, std::string& replyText);

// accounts: `accno`, `description` and `name` ("accno, description", both trimmed) of the
// accounts, only those of the types listed in the header `account_type` when it is not empty.
// A body that is not JSON fails (the dispatcher answers it); everything after that is answered
// with the failure document.
void GetAccounts(Twebdm& module, const http::Request& request, std::string& replyText);

// vendors: the customers marked isFrieght 'yes', by description. A failure is also written to the
// connection log as "Алдаа: " and the message.
void GetVendors(Twebdm& module, const http::Request& request, std::string& replyText);

// The elements of an account_type list: cut at each comma, each trimmed; an element in single
// quotes loses them, a doubled quote inside standing for one. Throws std::invalid_argument for an
// empty element and for quotes that do not enclose an element in that way.
std::vector<std::string> SplitAccountTypes(std::string_view list);

}  // namespace kivo
