// The barcode list service: every barcode under which the items of one asset account can be
// scanned, paired with the item it identifies.
#pragma once

#include "http/request.h"

#include <string>

namespace kivo {

class Twebdm;

// Reads the headers asset_acc, custom and vndr_ident, and leaves in `replyText` the document
// {"success":true,"data":[{"item_id":..,"barcode":..},...]}. A body that is not a JSON object
// escapes as an exception; every later failure is logged as "Алдаа: " and the message and
// answered with {"success":false,"error":message}, and the result is then false.
bool GetBarcodes(Twebdm& module, const http::Request& request, std::string& replyText);

}  // namespace kivo
