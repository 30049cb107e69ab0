// The client library's entry point, for the layer's own files.
#pragma once

#include <string_view>

#include "database/firebird_api.h"

namespace kivo::db::detail {

// The master interface of the client library at `path` (empty: the default), loading it on first
// use. Throws Error "Cannot load client library: ..." as LoadClientLibrary does.
Firebird::IMaster* MasterInterface(std::string_view path);

}  // namespace kivo::db::detail
