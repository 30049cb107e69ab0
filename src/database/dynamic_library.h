// Shared libraries loaded at run time and kept for the life of the process. One implementation per
// platform: dynamic_library_posix.cpp (dlopen); a Windows build adds one on LoadLibrary.
#pragma once

#include <string>

namespace kivo::db::platform {

// The client library's file name when no path is configured.
const char* DefaultClientLibraryName();

// Loads the library at `path` (a bare file name follows the system's search rules). Returns null
// when it cannot be loaded. The library is never unloaded.
void* LoadLibraryForever(const std::string& path);

// The address of the exported function `name`, or null.
void* FindSymbol(void* library, const char* name);

}  // namespace kivo::db::platform
