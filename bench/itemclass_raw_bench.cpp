// The database limit of the item-class route, for itemclass_bench.sh: the route's statement run
// in a loop straight on the Firebird client API, over N attachments at once (one thread each),
// each with its statement prepared once and one read-only read-committed transaction, every row
// turned into the reply's JSON text. Prints "queries/s VALUE".
//
//   itemclass_raw_bench --database PATH [--create] [--attachments N] [--seconds S]
//
// --create makes the database (the same 50 item classes as itemclass_server_bench) and exits.
#include "itemclass_bench_database.h"

#include <firebird/Interface.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Selects every column, yet only ITEMCLASS_ID and NAME are read: Attach finds their offsets by
// field name, so the schema's column order does not matter.
constexpr const char* kStatement = "select * from itemclass order by name";
// Read-only, read committed with record versions, no wait: each worker holds one such transaction
// for the whole run, and read committed lets each new cursor see rows committed since it started.
constexpr unsigned char kReadTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                                      isc_tpb_nowait};

// Appends a JSON string: escapes as the service replies do, every code unit above 126 as \uXXXX.
void AppendJsonString(std::string& out, const char* text, std::size_t length) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto escape = [&](unsigned unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(unit >> shift) & 15]);
  };
  out.push_back('"');
  for (std::size_t i = 0; i < length;) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Bytes below 0x80 are one character: quote and backslash get a backslash, control codes and
    // DEL are escaped, the rest is copied.
    if (byte < 0x80) {
      if (byte == '"' || byte == '\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(byte));
      } else if (byte < 32 || byte == 127) {
        escape(byte);
      } else {
        out.push_back(static_cast<char>(byte));
      }
      ++i;
      continue;
    }
    // The column is valid UTF-8: one, two or three continuation bytes.
    const int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    // The mask keeps the lead byte's payload bits; for C3 A9, extra is 1, code starts as 0xC3 &
    // 0x1F = 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
    std::uint32_t code = byte & (0x3F >> extra);
    // The loop stops at `length`, so a sequence cut off at the end is read from the bytes there
    // are; `i` may then pass `length`, which ends the outer loop.
    for (int k = 1; k <= extra && i + k < length; ++k) code = (code << 6) | (text[i + k] & 0x3F);
    i += extra + 1;
    if (code > 0xFFFF) {
      code -= 0x10000;
      escape(0xD800 + (code >> 10));
      escape(0xDC00 + (code & 0x3FF));
    } else {
      escape(code);
    }
  }
  out.push_back('"');
}

// One thread's own attachment, held transaction, prepared statement and output layout, with the
// offsets Attach found and a row buffer; only its thread touches it during the run, and main reads
// `queries` after joining.
struct Worker {
  Firebird::IAttachment* attachment = nullptr;
  Firebird::ITransaction* transaction = nullptr;
  Firebird::IStatement* statement = nullptr;
  Firebird::IMessageMetadata* metadata = nullptr;
  unsigned idOffset = 0, idNullOffset = 0, nameOffset = 0, nameNullOffset = 0;
  std::vector<unsigned char> row;
  std::uint64_t queries = 0;
  std::size_t replyBytes = 0;
};

// One query: every row read and written into the reply text.
void RunQuery(Firebird::ThrowStatusWrapper& status, Worker& w, std::string& reply) {
  // Assigning reuses the string's capacity from the previous query.
  reply.assign(R"({"success":true,"data":[)");
  // No input message; each row lands in `w.row` in the layout of `w.metadata`.
  Firebird::IResultSet* rows = w.statement->openCursor(&status, w.transaction, nullptr, nullptr, w.metadata, 0);
  bool first = true;
  while (rows->fetchNext(&status, w.row.data()) == Firebird::IStatus::RESULT_OK) {
    if (!first) reply.push_back(',');
    first = false;
    std::int32_t id = 0;
    // A null id is written as 0.
    if (*reinterpret_cast<short*>(&w.row[w.idNullOffset]) == 0) std::memcpy(&id, &w.row[w.idOffset], sizeof id);
    reply += R"({"itemclass_id":)";
    reply += std::to_string(id);
    reply += R"(,"name":)";
    // NAME arrives as a 2-byte length followed by the text, hence the +2; a null name becomes an
    // empty string.
    if (*reinterpret_cast<short*>(&w.row[w.nameNullOffset]) == 0) {
      std::uint16_t length = 0;
      std::memcpy(&length, &w.row[w.nameOffset], sizeof length);
      AppendJsonString(reply, reinterpret_cast<const char*>(&w.row[w.nameOffset + 2]), length);
    } else {
      reply += R"("")";
    }
    reply.push_back('}');
  }
  rows->close(&status);
  reply += "]}";
}

// Order matters: the transaction must exist before the statement is prepared in it, and the row
// buffer is sized from the prepared statement's output metadata; offsets stay 0 for a field not
// found.
void Attach(Firebird::IMaster* master, Firebird::ThrowStatusWrapper& status, const std::string& database, Worker& w) {
  Firebird::IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
  dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
  // Dialect 1 is sent as well, together with this character set.
  dpb->insertString(&status, isc_dpb_lc_ctype, "UNICODE_FSS");  // as the route's edition connects
  dpb->insertInt(&status, isc_dpb_sql_dialect, 1);
  Firebird::IProvider* provider = master->getDispatcher();
  w.attachment = provider->attachDatabase(&status, database.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
  provider->release();
  dpb->dispose();
  w.transaction = w.attachment->startTransaction(&status, sizeof kReadTpb, kReadTpb);
  w.statement = w.attachment->prepare(&status, w.transaction, 0, kStatement, 1, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
  w.metadata = w.statement->getOutputMetadata(&status);
  for (unsigned i = 0; i < w.metadata->getCount(&status); ++i) {
    const std::string field = w.metadata->getField(&status, i);
    if (field == "ITEMCLASS_ID") {
      w.idOffset = w.metadata->getOffset(&status, i);
      w.idNullOffset = w.metadata->getNullOffset(&status, i);
    } else if (field == "NAME") {
      w.nameOffset = w.metadata->getOffset(&status, i);
      w.nameNullOffset = w.metadata->getNullOffset(&status, i);
    }
  }
  w.row.assign(w.metadata->getMessageLength(&status), 0);
}

// Releases in the reverse order of Attach, committing the read-only transaction before detaching.
void Detach(Firebird::ThrowStatusWrapper& status, Worker& w) {
  w.metadata->release();
  w.statement->free(&status);
  w.transaction->commit(&status);
  w.attachment->detach(&status);
}

}  // namespace

int main(int argc, char** argv) {
  std::string database;
  bool create = false;
  int attachments = 1;
  double seconds = 5;
  // An option that needs a value takes the next argument only if there is one; unknown arguments
  // are ignored.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--create") == 0) create = true;
    else if (i + 1 < argc && std::strcmp(argv[i], "--database") == 0) database = argv[++i];
    else if (i + 1 < argc && std::strcmp(argv[i], "--attachments") == 0) attachments = std::atoi(argv[++i]);
    else if (i + 1 < argc && std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[++i]);
  }
  // A non-numeric --attachments reads as 0 and lands here too; 64 is the usage exit code.
  if (database.empty() || attachments < 1) {
    std::fprintf(stderr, "usage: itemclass_raw_bench --database PATH [--create] [--attachments N] [--seconds S]\n");
    return 64;
  }
  // Only builds the database, which must not exist yet, and exits without measuring.
  if (create) {
    try {
      kivo::db::ConnectionSettings settings;
      settings.database = database;
      settings.user = "SYSDBA";
      settings.charset = "UTF8";
      kivo::bench::CreateItemClassDatabase(settings);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "itemclass_raw_bench: %s\n", error.what());
      return 1;
    }
    return 0;
  }

  Firebird::IMaster* master = Firebird::fb_get_master_interface();
  Firebird::ThrowStatusWrapper status(master->getStatus());
  // Sized once and never resized, so the pointers the threads capture stay valid.
  std::vector<Worker> workers(static_cast<std::size_t>(attachments));
  try {
    // One after another: attachments opened at the same moment stall each other.
    for (Worker& w : workers) Attach(master, status, database, w);
  } catch (const Firebird::FbException& error) {
    char text[512];
    master->getUtilInterface()->formatStatus(text, sizeof text, error.getStatus());
    std::fprintf(stderr, "itemclass_raw_bench: %s\n", text);
    return 1;
  }

  // `go` releases every thread together after its warm-up query; `stop` ends their loops.
  std::atomic<bool> go{false}, stop{false};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (Worker& w : workers) {
    threads.emplace_back([&, worker = &w] {
      // A status object per thread, so threads do not share one.
      Firebird::ThrowStatusWrapper own(master->getStatus());
      std::string reply;
      try {
        // The warm-up query is not counted; its reply size is what gets reported.
        RunQuery(own, *worker, reply);  // warm
        worker->replyBytes = reply.size();
        while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
        while (!stop.load(std::memory_order_relaxed)) {
          RunQuery(own, *worker, reply);
          ++worker->queries;
        }
      } catch (const Firebird::FbException& error) {
        char text[512];
        master->getUtilInterface()->formatStatus(text, sizeof text, error.getStatus());
        std::fprintf(stderr, "itemclass_raw_bench: %s\n", text);
        ++failures;
      }
      own.dispose();
    });
  }
  // Gives the threads time for their warm-up; the clock starts just before `go` is set.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  go.store(true, std::memory_order_release);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop.store(true);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (std::thread& t : threads) t.join();

  std::uint64_t queries = 0;
  for (Worker& w : workers) queries += w.queries;
  try {
    // Runs only after every thread has joined, so no cursor is still open.
    for (Worker& w : workers) Detach(status, w);
  } catch (const Firebird::FbException&) {
    std::fprintf(stderr, "itemclass_raw_bench: an attachment did not close cleanly\n");
  }
  status.dispose();
  if (failures > 0) {
    std::fprintf(stderr, "itemclass_raw_bench: %d attachments failed\n", failures.load());
    return 1;
  }
  // The first worker's warm-up reply, each reply reading the same rows.
  std::printf("reply bytes %zu\n", workers.front().replyBytes);
  // The sum over all threads divided by the measured time: 4 threads of 5000 queries over 5 s
  // print 4000.00.
  std::printf("queries/s %.2f\n", static_cast<double>(queries) / elapsed);
  return 0;
}
