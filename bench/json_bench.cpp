// JSON documents against RapidJSON on a stock balance reply of 50,000 lines.
//
//   build/bench/json_bench [rounds]
//
// Compact writing is compared with RapidJSON's Writer<StringBuffer, UTF8<>, ASCII<>>, which like ours
// escapes every character outside ASCII; reading the written text with RapidJSON's DOM parse (ours
// also recognises dates and folds member case). Both sides run in the same process, interleaved, and
// the median of the rounds counts. Last, one line per comparison: "ratio NAME VALUE", our throughput
// divided by RapidJSON's. Before that, the peak heap of reading a body of about 10 MB, counted by
// this program's own operator new, as a multiple of the body's size.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "request/documents/documents.h"

// Heap accounting of this program: bytes held now and the most held since the last reset.
namespace heap {
std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};

void Note(void* p) {
  const std::size_t now = held += malloc_usable_size(p);
  std::size_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}
}  // namespace heap

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  heap::Note(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  heap::held -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using Clock = std::chrono::steady_clock;
using kivo::json::Array;
using kivo::json::ArrayPtr;
using kivo::json::Object;
using kivo::json::ObjectPtr;

constexpr int kLines = 50000;

struct Line {
  std::string barcode;
  double current_qty;
  double quantity;
  std::string comment;
  std::string description;
  std::int64_t item_ident;
  std::int64_t serial_ident;
  std::string serialno;
  bool is_checked;
  double price;
};

std::vector<Line> MakeLines(int count) {
  // Cyrillic item names of the kind a shop keeps, with a number to make them differ.
  const char* const names[] = {
      "\xD0\xA6\xD0\xB5\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82 \xD0\x9C""400 50\xD0\xBA\xD0\xB3",
      "\xD0\xA2\xD0\xB0\xD0\xB2\xD0\xB0\xD0\xB3 \xD1\x86\xD0\xB0\xD0\xB3\xD0\xB0\xD0\xB0\xD0\xBD \xD1\x85\xD0\xB0\xD0\xB2\xD1\x82\xD0\xB0\xD0\xB3\xD0\xB0\xD0\xB9",
      "\xD0\xA8\xD1\x83\xD1\x80\xD0\xB0\xD0\xB3 \xD3\xA9\xD0\xBD\xD0\xB3\xD3\xA9\xD1\x82 \xD0\xB1\xD1\x83\xD0\xB4\xD0\xB0\xD0\xB3",
      "\xD0\xA1\xD2\xAF\xD2\xAF \xD0\xB1\xD0\xB0\xD0\xB9\xD0\xB3\xD1\x83\xD1\x83\xD0\xBB\xD0\xB0\xD0\xBC\xD0\xB6",
  };
  std::vector<Line> lines;
  lines.reserve(count);
  for (int i = 0; i < count; ++i) {
    Line l;
    l.barcode = "48200" + std::to_string(10000000 + i * 7);
    l.current_qty = (i % 97) * 0.5 + 0.25;
    l.quantity = i % 50;
    l.comment = i % 5 == 0 ? "checked twice" : "";
    l.description = std::string(names[i % 4]) + " \xE2\x84\x96" + std::to_string(i);
    l.item_ident = 100000 + i;
    l.serial_ident = i % 3 == 0 ? 0 : 500000 + i;
    l.serialno = i % 3 == 0 ? "" : "SN" + std::to_string(700000 + i);
    l.is_checked = i % 2 == 0;
    l.price = 1000 + (i * 37 % 100000) / 100.0;
    lines.push_back(std::move(l));
  }
  return lines;
}

ObjectPtr BuildOurs(const std::vector<Line>& lines) {
  ObjectPtr reply = Object::New();
  reply->SetBoolean("success", true);
  ArrayPtr data = Array::New();
  data->Reserve(lines.size());
  for (const Line& l : lines) {
    ObjectPtr o = Object::New();
    o->Reserve(10);
    o->SetString("barcode", l.barcode);
    o->SetFloat("current_qty", l.current_qty);
    o->SetFloat("quantity", l.quantity);
    o->SetString("comment", l.comment);
    o->SetString("description", l.description);
    o->SetInteger("item_ident", l.item_ident);
    o->SetInteger("serial_ident", l.serial_ident);
    o->SetString("serialno", l.serialno);
    o->SetBoolean("is_checked", l.is_checked);
    o->SetFloat("price", l.price);
    data->AppendObject(o);
  }
  reply->SetArray("data", data);
  return reply;
}

void BuildRapid(const std::vector<Line>& lines, rapidjson::Document& doc) {
  auto& a = doc.GetAllocator();
  doc.SetObject();
  doc.AddMember("success", true, a);
  rapidjson::Value data(rapidjson::kArrayType);
  data.Reserve(static_cast<rapidjson::SizeType>(lines.size()), a);
  auto str = [&](const std::string& s) { return rapidjson::Value(s.data(), static_cast<rapidjson::SizeType>(s.size()), a); };
  for (const Line& l : lines) {
    rapidjson::Value o(rapidjson::kObjectType);
    o.AddMember("barcode", str(l.barcode), a);
    o.AddMember("current_qty", l.current_qty, a);
    o.AddMember("quantity", l.quantity, a);
    o.AddMember("comment", str(l.comment), a);
    o.AddMember("description", str(l.description), a);
    o.AddMember("item_ident", static_cast<std::int64_t>(l.item_ident), a);
    o.AddMember("serial_ident", static_cast<std::int64_t>(l.serial_ident), a);
    o.AddMember("serialno", str(l.serialno), a);
    o.AddMember("is_checked", l.is_checked, a);
    o.AddMember("price", l.price, a);
    data.PushBack(o, a);
  }
  doc.AddMember("data", data, a);
}

template <typename F>
double Seconds(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs both sides `rounds` times, alternating which goes first, and returns the median seconds.
template <typename Ours, typename Theirs>
std::pair<double, double> Compare(int rounds, Ours&& ours, Theirs&& theirs) {
  std::vector<double> a, b;
  ours();  // warm-up
  theirs();
  for (int r = 0; r < rounds; ++r) {
    if (r % 2 == 0) {
      a.push_back(Seconds(ours));
      b.push_back(Seconds(theirs));
    } else {
      b.push_back(Seconds(theirs));
      a.push_back(Seconds(ours));
    }
  }
  return {Median(a), Median(b)};
}

// Peak heap while reading `body`, plus the body itself, as a multiple of the body's size.
double ReadPeak(const std::string& body) {
  const std::size_t before = heap::held.load();
  heap::peak = before;
  {
    ObjectPtr doc = Object::Parse(body);
    if (doc->Count() == 0) std::abort();
  }
  return static_cast<double>(heap::peak.load() - before + body.size()) / static_cast<double>(body.size());
}

// A stock-take upload of about `bytes` bytes: the lines of the balance reply with the header members.
std::string UploadBody(const std::string& lineText, std::size_t bytes) {
  std::string body = R"({"stock_date":"2023-04-25T10:20:30","comment":"","stocktake_id":7,"asset_acc":"1501","detail":[)";
  for (bool first = true; body.size() < bytes; first = false) {
    if (!first) body += ',';
    body += lineText;
  }
  body += "]}";
  return body;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
  const std::vector<Line> lines = MakeLines(kLines);
  const ObjectPtr ours = BuildOurs(lines);
  rapidjson::Document theirs;
  BuildRapid(lines, theirs);

  std::string ourText;
  std::size_t theirSize = 0;
  const auto [writeOurs, writeTheirs] = Compare(
      rounds,
      [&] { ourText = ours->ToCompact(); },  // a fresh buffer each round, as RapidJSON's
      [&] {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
        theirs.Accept(writer);
        theirSize = buffer.GetSize();
      });
  std::printf("write  ours %.2f ms (%zu bytes)  rapidjson %.2f ms (%zu bytes)\n", writeOurs * 1e3, ourText.size(),
              writeTheirs * 1e3, theirSize);

  const auto [readOurs, readTheirs] = Compare(
      rounds,
      [&] {
        ObjectPtr doc = Object::Parse(ourText);
        if (doc->GetArray("data")->Length() != kLines) std::abort();
      },
      [&] {
        rapidjson::Document doc;
        doc.Parse(ourText.data(), ourText.size());
        if (doc.HasParseError() || doc["data"].Size() != kLines) std::abort();
      });
  std::printf("read   ours %.2f ms  rapidjson %.2f ms (%zu bytes)\n", readOurs * 1e3, readTheirs * 1e3, ourText.size());

  // One line in the escaped form our writer sends, and in plain UTF-8 as a phone may send it.
  const std::string escapedLine = ours->GetArray("data")->ObjectAt(1)->ToCompact();
  std::string plainLine;
  {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    theirs["data"][1].Accept(writer);
    plainLine = buffer.GetString();
  }
  for (const auto& [name, line] : {std::pair{"escaped", escapedLine}, std::pair{"utf8", plainLine}}) {
    const std::string body = UploadBody(line, 10u << 20);
    std::printf("memory read_10MB_%s peak %.2f times the body (%zu bytes)\n", name, ReadPeak(body), body.size());
  }

  std::printf("ratio write_compact %.2f\n", writeTheirs / writeOurs);
  std::printf("ratio read_document %.2f\n", readTheirs / readOurs);
  return 0;
}
