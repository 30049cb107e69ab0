// What the fuzz targets share: a check that stops the run on a broken rule, so that libFuzzer
// keeps the input as a finding, and small helpers for the rules themselves.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kivo::fuzz {

// Stops the process when `rule` does not hold: prints what broke and aborts, which libFuzzer
// reports as a crash and saves the input for.
inline void Require(bool rule, const char* what, std::string_view detail = {}) {
  if (rule) return;
  std::fprintf(stderr, "\nbroken rule: %s\n", what);
  if (!detail.empty()) std::fprintf(stderr, "detail: %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Every byte a printable ASCII character (32 to 126), or one of `alsoAllowed`.
inline bool IsPrintableAscii(std::string_view text, std::string_view alsoAllowed = {}) {
  for (const char c : text) {
    if ((c < 32 || c > 126) && alsoAllowed.find(c) == std::string_view::npos) return false;
  }
  return true;
}

inline bool IsDecimal(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace kivo::fuzz
