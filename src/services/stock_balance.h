// The stock balance service: the count sheet of one asset account at a moment, one line per item,
// or per item serial in the edition that tracks serials.
#pragma once

#include "http/request.h"
#include "request/settings.h"

#include <cstddef>
#include <string>

namespace kivo {

class Twebdm;

// Reads the headers stock_date, asset_acc and custom, and leaves in `replyText` the document
// {"success":true,"data":[lines]}. A body that is not a JSON object and a stock_date that does not
// convert escape as exceptions; every later failure is logged as "Алдаа: " and the message and
// answered with {"success":false,"error":message}, and the result is then false.
bool CalcItemBalance(Twebdm& module, const http::Request& request, std::string& replyText);

// The balance query of an edition: serial-level for "KIVOF" (its balance procedure takes a fifth
// input with isKivoXE4), item-level for every other edition. Its parameters are :STOCK_DATE,
// :ASSET_ACC and, after it, `classCount` class parameters.
std::string BalanceQueryText(const Settings& settings, std::size_t classCount);

}  // namespace kivo
