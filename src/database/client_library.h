// Loading the Firebird client library at run time.
#pragma once

#include <string>
#include <string_view>

namespace kivo::db {

// The library a connection uses when its settings name none: the system's libfbclient.so.2.
std::string DefaultClientLibrary();

// Loads the client library at `path` (empty: DefaultClientLibrary()) unless it is loaded already.
// Each path is loaded once per process and never unloaded; a failed load is tried again next time.
// Throws Error "Cannot load client library: " followed by the path (or the default name).
void LoadClientLibrary(std::string_view path);

}  // namespace kivo::db
