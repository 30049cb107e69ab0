/*
 * Loads Firebird client libraries on demand and hands out their master interfaces, one per library
 * name for the whole process. Both the mutex and the name-to-interface map are function-local
 * statics. MasterInterface looks in the map first; otherwise it loads the library, finds
 * fb_get_master_interface and calls it. A failure throws without storing anything, so a later call
 * tries again.
 */
#include "database/client_library.h"

#include <map>
#include <mutex>
#include <string>

#include "database/client_library_internal.h"
#include "database/dynamic_library.h"
#include "database/error.h"

namespace kivo::db {
namespace {

using MasterEntry = Firebird::IMaster* (*)();

std::mutex& LibrariesLock() {
  static std::mutex lock;
  return lock;
}

// Path -> master interface of every library loaded so far. Never shrinks.
std::map<std::string, Firebird::IMaster*, std::less<>>& Libraries() {
  static std::map<std::string, Firebird::IMaster*, std::less<>> libraries;
  return libraries;
}

}  // namespace

std::string DefaultClientLibrary() { return platform::DefaultClientLibraryName(); }

void LoadClientLibrary(std::string_view path) { detail::MasterInterface(path); }

namespace detail {

Firebird::IMaster* MasterInterface(std::string_view path) {
  // An empty path is resolved to the default name before the lookup, so an empty path and the
  // default name share one entry.
  std::string name = path.empty() ? DefaultClientLibrary() : std::string(path);
  std::lock_guard<std::mutex> guard(LibrariesLock());
  auto& libraries = Libraries();
  if (auto found = libraries.find(name); found != libraries.end()) return found->second;
  void* library = platform::LoadLibraryForever(name);
  void* entry = library ? platform::FindSymbol(library, "fb_get_master_interface") : nullptr;
  Firebird::IMaster* master = entry ? reinterpret_cast<MasterEntry>(entry)() : nullptr;
  // A library that will not load, a missing symbol and a null interface all end in this one error,
  // and none of them is stored.
  if (!master) throw Error("Cannot load client library: " + name);
  libraries.emplace(name, master);
  return master;
}

}  // namespace detail
}  // namespace kivo::db
