// The JSON reader on arbitrary bytes, read as an object and as an array.
//
// Rules checked:
//   - a failure is a json::Error with one of the reader's own messages, nothing else;
//   - a document read is well formed: no two members of an object share a name (letter case aside),
//     every date kind holds a valid date and time, and reading each member with the typed reads
//     gives a value or "Invalid class typecast";
//   - the compact form is printable ASCII and reads again; written, read and written once more it
//     gives the same text (the first rewrite may differ: floats come back rounded to 15 digits,
//     a NUL ends a string, date texts become date kinds);
//   - the indented form is ASCII with CR LF line ends and reads as the same document.
#include "fuzz_check.h"

#include "common/date_time.h"
#include "common/text.h"
#include "request/documents/date_text.h"
#include "request/documents/documents.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {

using kivo::fuzz::IsDecimal;
using kivo::fuzz::IsPrintableAscii;
using kivo::fuzz::Require;
namespace json = kivo::json;

// "<what>. (Line: L Col: C)" with L and C counted from 1.
bool IsPositioned(std::string_view message, std::string_view what) {
  const std::string head = std::string(what) + ". (Line: ";
  if (!message.starts_with(head) || !message.ends_with(")")) return false;
  message.remove_prefix(head.size());
  message.remove_suffix(1);
  const std::size_t col = message.find(" Col: ");
  if (col == std::string_view::npos) return false;
  const std::string_view line = message.substr(0, col), column = message.substr(col + 6);
  return IsDecimal(line) && IsDecimal(column) && line[0] != '0' && column[0] != '0';
}

// "'<number text>' is not a valid <kind> value".
bool IsNumberMessage(std::string_view message) {
  for (const std::string_view tail : {"' is not a valid integer value", "' is not a valid floating point value"}) {
    if (!message.starts_with("'") || !message.ends_with(tail)) continue;
    const std::string_view number = message.substr(1, message.size() - 1 - tail.size());
    if (!number.empty() && number.find_first_not_of("-+.0123456789eE") == std::string_view::npos) return true;
  }
  return false;
}

bool IsReaderMessage(std::string_view message, std::string_view expectedKind) {
  return message == expectedKind || IsPositioned(message, "Unexpected token ILLEGAL") ||
         IsPositioned(message, "Expected :") || IsPositioned(message, "Unexpected end of input") ||
         IsPositioned(message, "Nesting too deep") || IsNumberMessage(message);
}

// Runs a typed read; it may only give a value or fail as a wrong kind.
template <typename Read>
void TypedRead(Read read) {
  try {
    read();
  } catch (const json::Error& error) {
    Require(std::string_view(error.what()) == json::kInvalidTypecast, "a typed read failed otherwise", error.what());
  }
}

void CheckValue(const json::Value& value);

void CheckObject(const json::Object& object) {
  std::unordered_set<std::string> names;
  for (const json::Member& member : object) {
    Require(names.insert(kivo::ToLowerAscii(member.name.view())).second, "a member name appears twice",
            member.name.view());
    Require(kivo::IsValidUtf8(member.name.view()), "a member name is not UTF-8", member.name.view());
    Require(object.Find(member.name.view()) == &member.value, "a member is not found by its own name",
            member.name.view());
    const std::string_view name = member.name.view();
    TypedRead([&] { object.GetBoolean(name); });
    TypedRead([&] { object.GetInteger(name); });
    TypedRead([&] { object.GetFloat(name); });
    TypedRead([&] { Require(kivo::IsValidUtf8(object.GetString(name)), "a string read is not UTF-8"); });
    CheckValue(member.value);
  }
}

void CheckValue(const json::Value& value) {
  switch (value.kind()) {
    case json::Kind::Object: CheckObject(*value.AsObject()); break;
    case json::Kind::Array:
      for (const json::Value& element : *value.AsArray()) CheckValue(element);
      break;
    case json::Kind::DateTime:
    case json::Kind::Date:
    case json::Kind::Time: {
      const kivo::DateTime moment = value.AsDateTime();
      Require(kivo::IsValidDate(moment.year, moment.month, moment.day) &&
                  kivo::IsValidTime(moment.hour, moment.minute, moment.second, moment.millisecond),
              "a date kind holds no valid date and time", value.GetString());
      // Its text form is recognised as the same value again.
      kivo::DateTime again;
      json::Kind kind;
      Require(json::RecognizeDate(value.GetString(), again, kind) && kind == value.kind() && again == moment,
              "a date kind's text form reads as something else", value.GetString());
      break;
    }
    default: break;
  }
}

template <typename Document>
std::string Compact(const Document& document) {
  const std::string text = document->ToCompact();
  Require(IsPrintableAscii(text), "the compact form is not printable ASCII", text);
  return text;
}

template <typename Document, typename Parse>
void CheckDocument(const Document& document, Parse parse) {
  const std::string first = Compact(document);

  Document second;
  try {
    second = parse(first);
  } catch (const std::exception& error) {
    Require(false, "the compact form does not read again", first + "\n" + error.what());
  }
  const std::string secondText = Compact(second);
  Document third;
  try {
    third = parse(secondText);
  } catch (const std::exception& error) {
    Require(false, "the rewritten compact form does not read again", secondText + "\n" + error.what());
  }
  Require(Compact(third) == secondText, "writing and reading again changes the document", secondText);

  Require(IsPrintableAscii(document->ToIndented(), "\r\n"), "the indented form is not ASCII");
  const std::string indented = second->ToIndented();
  Require(IsPrintableAscii(indented, "\r\n"), "the indented form is not ASCII", indented);
  Require(indented.find('\n') == std::string::npos || indented.find("\r\n") != std::string::npos,
          "the indented form has bare line feeds", indented);
  try {
    Require(Compact(parse(indented)) == secondText, "the indented form reads as another document", indented);
  } catch (const json::Error& error) {
    Require(false, "the indented form does not read", indented + "\n" + error.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  try {
    const json::ObjectPtr object = json::Object::Parse(text);
    Require(object != nullptr, "a parse gave no object");
    CheckObject(*object);
    CheckDocument(object, [](std::string_view t) { return json::Object::Parse(t); });
  } catch (const json::Error& error) {
    Require(IsReaderMessage(error.what(), "JSON object expected"), "unexpected object reader message", error.what());
  } catch (const std::exception& error) {
    Require(false, "reading an object threw something else than json::Error", error.what());
  }

  try {
    const json::ArrayPtr array = json::Array::Parse(text);
    Require(array != nullptr, "a parse gave no array");
    for (const json::Value& element : *array) CheckValue(element);
    CheckDocument(array, [](std::string_view t) { return json::Array::Parse(t); });
  } catch (const json::Error& error) {
    Require(IsReaderMessage(error.what(), "JSON array expected"), "unexpected array reader message", error.what());
  } catch (const std::exception& error) {
    Require(false, "reading an array threw something else than json::Error", error.what());
  }
  return 0;
}
