// The decoding of request targets: the path, the query split into entries, each entry decoded, and
// the lookup of query fields by name, both on the raw bytes and through http::Request.
//
// Rules checked:
//   - the path never fails and is UTF-8; a plain ASCII path without "%" comes back unchanged;
//   - any bytes written as %XX escapes decode back to those bytes (as UTF-8, U+FFFD for invalid
//     sequences), in the path and in a query entry;
//   - the entries joined with "&" give the query text again;
//   - an entry fails exactly at its first faulty escape, with the exact message and position, and a
//     field lookup fails with the first faulty entry's message whatever name it asks for;
//   - a query built from name and value pairs gives back, for each name, the value of its first pair.
#include "fuzz_check.h"

#include "common/text.h"
#include "http/request.h"
#include "http/url_decoding.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kivo::fuzz::Require;
namespace http = kivo::http;

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Every byte as %XX, the hexadecimal digits in upper or lower case by turns.
std::string EscapeAll(std::string_view bytes) {
  static constexpr char kUpper[] = "0123456789ABCDEF", kLower[] = "0123456789abcdef";
  std::string out;
  bool upper = false;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    const char* digits = (upper = !upper) ? kUpper : kLower;
    out += '%';
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

// The message the decoding of `entry` must fail with, worked out from the escapes alone.
std::optional<std::string> ExpectedEntryError(std::string_view entry) {
  for (std::size_t i = 0; i < entry.size(); ++i) {
    if (entry[i] != '%') continue;
    const std::string position = std::to_string(i + 1);
    if (i + 2 >= entry.size()) return "Error decoding URL style (%XX) encoded string at position " + position;
    if (!IsHex(entry[i + 1]) || !IsHex(entry[i + 2]))
      return "Invalid URL encoded character (" + kivo::AsciiToUtf8(entry.substr(i, 3)) + ") at position " + position;
    i += 2;
  }
  return std::nullopt;
}

// Runs `decode` and checks that it fails exactly when and as `expected` says.
template <typename Decode>
std::optional<std::string> DecodeAs(const std::optional<std::string>& expected, Decode decode, std::string_view input) {
  try {
    std::string result = decode();
    Require(!expected, "a faulty escape decoded without error", input);
    Require(kivo::IsValidUtf8(result), "a decoded text is not UTF-8", input);
    return result;
  } catch (const std::runtime_error& error) {
    // what() ends at a NUL; the request line cannot hold one, but these bytes can.
    Require(expected && expected->substr(0, expected->find('\0')) == error.what(),
            "decoding failed with the wrong message", std::string(input) + "\n" + error.what());
    return std::nullopt;
  }
}

void CheckRawQuery(std::string_view query, const std::vector<std::string_view>& names) {
  const std::vector<std::string_view> entries = http::SplitQuery(query);
  std::string joined;
  std::optional<std::string> firstError;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) joined += '&';
    joined += entries[i];
    const std::optional<std::string> expected = ExpectedEntryError(entries[i]);
    DecodeAs(expected, [&] { return http::DecodeQueryEntry(entries[i]); }, entries[i]);
    if (!firstError) firstError = expected;
  }
  Require(joined == query, "the entries do not make up the query", query);

  const http::Request request("GET", "/?" + std::string(query), {}, "");
  for (const std::string_view name : names) {
    DecodeAs(firstError, [&] { return http::FindQueryField(query, name); }, query);
    DecodeAs(firstError, [&] { return request.QueryField(name); }, query);
  }
}

void CheckPath(std::string_view raw) {
  const std::string path = http::DecodePath(raw);
  Require(kivo::IsValidUtf8(path), "a decoded path is not UTF-8", raw);
  if (raw.find('%') == std::string_view::npos && kivo::fuzz::IsPrintableAscii(raw))
    Require(path == raw, "a plain path changed in decoding", raw);
  Require(http::DecodePath(EscapeAll(raw)) == kivo::ToValidUtf8(raw), "escaped bytes decode to other bytes in a path",
          raw);
  Require(http::DecodeQueryEntry(EscapeAll(raw)) == kivo::ToValidUtf8(raw),
          "escaped bytes decode to other bytes in a query entry", raw);

  // Through the request: the target's part before the first "?" is the path.
  const std::string target(raw);
  const http::Request request("GET", target, {}, "");
  const std::size_t question = target.find('?');
  Require(request.Path() == http::DecodePath(std::string_view(target).substr(0, question)), "Request::Path differs",
          raw);
  Require(request.QueryText() ==
              (question == std::string::npos ? std::string() : kivo::AsciiToUtf8(target.substr(question + 1))),
          "Request::QueryText differs", raw);
}

// A query of escaped name=value pairs; each valid name finds the value of its first pair.
void CheckBuiltQuery(FuzzedDataProvider& input) {
  struct Pair {
    std::string name, value;
  };
  std::vector<Pair> pairs;
  std::string query;
  while (input.remaining_bytes() > 0 && pairs.size() < 8) {
    Pair pair{input.ConsumeRandomLengthString(16), input.ConsumeRandomLengthString(64)};
    if (!query.empty()) query += '&';
    query += EscapeAll(pair.name) + "=" + EscapeAll(pair.value);
    pairs.push_back(std::move(pair));
  }
  for (const Pair& asked : pairs) {
    // A name with "=" in it is cut there; one that is not UTF-8 cannot be asked for as written.
    if (asked.name.find('=') != std::string::npos || !kivo::IsValidUtf8(asked.name)) continue;
    std::string expected;
    for (const Pair& pair : pairs) {
      // The entry as decoded, cut at its first "=": a "=" in a pair's name moves the cut.
      const std::string entry = kivo::ToValidUtf8(pair.name) + "=" + kivo::ToValidUtf8(pair.value);
      const std::size_t equals = entry.find('=');
      if (kivo::EqualsIgnoreAsciiCase(std::string_view(entry).substr(0, equals), asked.name)) {
        expected = entry.substr(equals + 1);
        break;
      }
    }
    Require(http::FindQueryField(query, asked.name) == expected, "a field did not give its first value", query);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  CheckPath(raw);

  // Names asked for: a few the services use, and the first entry's own name.
  std::vector<std::string_view> names = {"id", "ID", "order_id", "payment_id", ""};
  const std::string_view first = raw.substr(0, raw.find_first_of("&="));
  names.push_back(first);
  CheckRawQuery(raw, names);

  FuzzedDataProvider input(data, size);
  CheckBuiltQuery(input);
  return 0;
}
