#include <dlfcn.h>

#include "database/dynamic_library.h"

namespace kivo::db::platform {

const char* DefaultClientLibraryName() { return "libfbclient.so.2"; }

void* LoadLibraryForever(const std::string& path) {
  // RTLD_NODELETE: the engine and its plugins keep threads and atexit handlers that must outlive
  // any dlclose, so the library stays even if a handle were ever closed.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }

}  // namespace kivo::db::platform
