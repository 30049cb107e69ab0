// The data-access layer against the same work written directly on the Firebird API, in the same
// run; each measurement is cut into chunks that take turns with the other contenders' chunks, and
// the ratio is the median of the measurements' ratios against the baseline with the best median:
//   batch_insert      10,000 stock-take lines into INV_STOCKDETAIL in batches of 1000
//                     (ArrayExecution) against the faster of a prepared INSERT looped in one
//                     transaction per batch and EXECUTE BLOCKs of 50 or 200 rows;
//   select_itemclass  "select * from itemclass order by name" over 50 classes, run again and again
//                     through one Query (statement reuse), against one prepared statement and a
//                     read-only read-committed transaction held open.
// Embedded always; on the loopback server too when scripts/firebird-server's variables are set:
//   eval "$(scripts/firebird-server start)" && build/bench/db_bench
// Prints "ratio NAME VALUE" lines last: the layer's throughput divided by the baseline's.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/array_execution.h"
#include "database/client_library_internal.h"
#include "database/connection.h"
#include "database/database_file.h"
#include "database/query.h"
#include "database/schema.h"
#include "database/script_runner.h"

namespace {

using namespace kivo;
using Clock = std::chrono::steady_clock;

// A measurement: 10,000 lines (10 batches of 1000) or 1000 queries (10 chunks of 100).
constexpr int kRounds = 9;
constexpr int kChunks = 10;
constexpr int kBatchRows = 1000;
constexpr int kSelectsPerChunk = 100;

constexpr const char* kInsertDetail =
    "insert into INV_STOCKDETAIL (STOCKTAKE_IDENT, BARCODE, QUANTITY, DESCRIPTION, DETAILD_ID,\n"
    "                             ITEM_IDENT,  SERIAL_IDENT, CURRENT_QTY)\n"
    "values (:STOCKTAKE_IDENT, :BARCODE, :QUANTITY, :DESCRIPTION, :DETAILD_ID, :ITEM_IDENT,\n"
    "        :SERIAL_IDENT, :CURRENT_QTY)";
constexpr const char* kInsertColumns =
    "insert into INV_STOCKDETAIL (STOCKTAKE_IDENT, BARCODE, QUANTITY, DESCRIPTION, DETAILD_ID, "
    "ITEM_IDENT, SERIAL_IDENT, CURRENT_QTY) values ";
constexpr const char* kSelectClasses = "select * from itemclass order by name";

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median of the round-by-round ratios: contenders that ran side by side in a round met the
// same load from the rest of the machine, which a ratio of medians would not cancel.
double PairedRatio(const std::vector<double>& layer, const std::vector<double>& baseline) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < layer.size(); ++i) ratios.push_back(layer[i] / baseline[i]);
  return Median(ratios);
}

// Ids of the lines stored so far; every round takes fresh ones.
int nextLineId = 1;

// ---- The Firebird API alone ----

struct Raw {
  Firebird::IMaster* master;
  Firebird::IStatus* statusObject;
  Firebird::ThrowStatusWrapper status;
  Firebird::IAttachment* attachment = nullptr;

  explicit Raw(const db::ConnectionSettings& settings)
      : master(db::detail::MasterInterface("")),
        statusObject(master->getStatus()),
        status(statusObject) {
    Firebird::IXpbBuilder* dpb =
        master->getUtilInterface()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, settings.user.c_str());
    dpb->insertString(&status, isc_dpb_password, settings.password.c_str());
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    Firebird::IProvider* provider = master->getDispatcher();
    attachment = provider->attachDatabase(&status, settings.database.c_str(),
                                          dpb->getBufferLength(&status), dpb->getBuffer(&status));
    provider->release();
    dpb->dispose();
  }
  ~Raw() {
    attachment->detach(&status);
    statusObject->dispose();
  }

  Firebird::ITransaction* Start(bool readOnly) {
    static const unsigned char read[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                         isc_tpb_rec_version, isc_tpb_nowait};
    static const unsigned char write[] = {isc_tpb_version3, isc_tpb_write,
                                          isc_tpb_read_committed, isc_tpb_rec_version,
                                          isc_tpb_wait};
    return readOnly ? attachment->startTransaction(&status, sizeof read, read)
                    : attachment->startTransaction(&status, sizeof write, write);
  }

  Firebird::IStatement* Prepare(const std::string& sql) {
    Firebird::ITransaction* transaction = Start(true);
    Firebird::IStatement* statement = attachment->prepare(
        &status, transaction, 0, sql.c_str(), 1, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    transaction->commit(&status);
    return statement;
  }
};

// A prepared statement's input message, filled in place.
struct RawMessage {
  Firebird::IMessageMetadata* metadata;
  std::vector<unsigned char> buffer;
  std::vector<unsigned> offsets, nullOffsets;

  RawMessage(Raw& raw, Firebird::IStatement* statement)
      : metadata(statement->getInputMetadata(&raw.status)),
        buffer(metadata->getMessageLength(&raw.status)) {
    for (unsigned i = 0; i < metadata->getCount(&raw.status); ++i) {
      offsets.push_back(metadata->getOffset(&raw.status, i));
      nullOffsets.push_back(metadata->getNullOffset(&raw.status, i));
    }
  }
  ~RawMessage() { metadata->release(); }

  template <class T>
  void Set(unsigned index, T value) {
    std::memcpy(buffer.data() + offsets[index], &value, sizeof value);
    short null = 0;
    std::memcpy(buffer.data() + nullOffsets[index], &null, sizeof null);
  }
  void SetText(unsigned index, const std::string& text) {
    unsigned short length = static_cast<unsigned short>(text.size());
    std::memcpy(buffer.data() + offsets[index], &length, sizeof length);
    std::memcpy(buffer.data() + offsets[index] + sizeof length, text.data(), text.size());
    short null = 0;
    std::memcpy(buffer.data() + nullOffsets[index], &null, sizeof null);
  }
  void SetNull(unsigned index) {
    short null = -1;
    std::memcpy(buffer.data() + nullOffsets[index], &null, sizeof null);
  }
  // The eight values of line `id`, at input `first`.
  void SetLine(unsigned first, int id) {
    Set<ISC_LONG>(first + 0, id / kBatchRows);
    SetText(first + 1, "");
    Set<double>(first + 2, id * 0.5);
    SetText(first + 3, "");
    Set<ISC_LONG>(first + 4, id);
    Set<ISC_LONG>(first + 5, id % 97);
    if (id % 3 == 0) {
      SetNull(first + 6);
    } else {
      Set<ISC_LONG>(first + 6, id % 5);
    }
    Set<double>(first + 7, 1.0);
  }
};

// A contender runs its work in chunks; a measurement is kChunks chunks, the chunks of all
// contenders taking turns, so that every contender meets the same load from the rest of the
// machine. Each returns the seconds its chunk took.
using Chunk = std::function<double()>;

template <class Work>
double Timed(Work&& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One batch of 1000 lines through a prepared INSERT, in a transaction of its own.
Chunk RawInsertLoop(Raw& raw) {
  auto statement = std::shared_ptr<Firebird::IStatement>(
      raw.Prepare(std::string(kInsertColumns) + "(?,?,?,?,?,?,?,?)"),
      [&raw](Firebird::IStatement* s) { s->free(&raw.status); });
  auto message = std::make_shared<RawMessage>(raw, statement.get());
  return [&raw, statement, message] {
    return Timed([&] {
      Firebird::ITransaction* transaction = raw.Start(false);
      for (int row = 0; row < kBatchRows; ++row) {
        message->SetLine(0, nextLineId++);
        statement->execute(&raw.status, transaction, message->metadata, message->buffer.data(),
                           nullptr, nullptr);
      }
      transaction->commit(&raw.status);
    });
  };
}

// One batch of 1000 lines through EXECUTE BLOCKs of `rowsPerBlock` inserts.
Chunk RawInsertBlocks(Raw& raw, int rowsPerBlock) {
  std::string sql = "execute block (";
  for (int row = 0; row < rowsPerBlock; ++row) {
    std::string r = std::to_string(row);
    sql += (row ? ", " : "") + ("s" + r) + " integer = ?, b" + r +
           " varchar(30) character set utf8 = ?, q" + r + " double precision = ?, d" + r +
           " varchar(100) character set utf8 = ?, i" + r + " integer = ?, t" + r +
           " integer = ?, n" + r + " integer = ?, c" + r + " double precision = ?";
  }
  sql += ") as begin\n";
  for (int row = 0; row < rowsPerBlock; ++row) {
    std::string r = std::to_string(row);
    sql += std::string(kInsertColumns) + "(:s" + r + ", :b" + r + ", :q" + r + ", :d" + r +
           ", :i" + r + ", :t" + r + ", :n" + r + ", :c" + r + ");\n";
  }
  sql += "end";
  auto statement = std::shared_ptr<Firebird::IStatement>(
      raw.Prepare(sql), [&raw](Firebird::IStatement* s) { s->free(&raw.status); });
  auto message = std::make_shared<RawMessage>(raw, statement.get());
  return [&raw, statement, message, rowsPerBlock] {
    return Timed([&] {
      Firebird::ITransaction* transaction = raw.Start(false);
      for (int row = 0; row < kBatchRows; row += rowsPerBlock) {
        for (int k = 0; k < rowsPerBlock; ++k) message->SetLine(k * 8, nextLineId++);
        statement->execute(&raw.status, transaction, message->metadata, message->buffer.data(),
                           nullptr, nullptr);
      }
      transaction->commit(&raw.status);
    });
  };
}

// kSelectsPerChunk runs of the item-class query through one prepared statement in a read-only
// transaction held open, reading the id and name of every class as the item-class list does.
Chunk RawSelect(Raw& raw, long& checksum) {
  auto statement = std::shared_ptr<Firebird::IStatement>(
      raw.Prepare(kSelectClasses), [&raw](Firebird::IStatement* s) { s->free(&raw.status); });
  auto transaction = std::shared_ptr<Firebird::ITransaction>(
      raw.Start(true), [&raw](Firebird::ITransaction* t) { t->commit(&raw.status); });
  Firebird::IMessageMetadata* output = statement->getOutputMetadata(&raw.status);
  unsigned idOffset = 0, nameOffset = 0;
  for (unsigned i = 0; i < output->getCount(&raw.status); ++i) {
    std::string field = output->getField(&raw.status, i);
    if (field == "ITEMCLASS_ID") idOffset = output->getOffset(&raw.status, i);
    if (field == "NAME") nameOffset = output->getOffset(&raw.status, i);
  }
  auto metadata = std::shared_ptr<Firebird::IMessageMetadata>(
      output, [](Firebird::IMessageMetadata* m) { m->release(); });
  auto row = std::make_shared<std::vector<unsigned char>>(output->getMessageLength(&raw.status));
  return [&raw, &checksum, statement, transaction, metadata, row, idOffset, nameOffset] {
    return Timed([&] {
      for (int query = 0; query < kSelectsPerChunk; ++query) {
        Firebird::IResultSet* cursor = statement->openCursor(&raw.status, transaction.get(),
                                                             nullptr, nullptr, metadata.get(), 0);
        while (cursor->fetchNext(&raw.status, row->data()) == Firebird::IStatus::RESULT_OK) {
          ISC_LONG id;
          std::memcpy(&id, row->data() + idOffset, sizeof id);
          unsigned short length;
          std::memcpy(&length, row->data() + nameOffset, sizeof length);
          std::string name(reinterpret_cast<const char*>(row->data() + nameOffset + 2), length);
          checksum += id + static_cast<long>(name.size());
        }
        cursor->close(&raw.status);
      }
    });
  };
}

// ---- The layer ----

// One batch of 1000 lines, as the stock-take upload adds and executes them.
Chunk LayerInsert(db::Connection& connection) {
  auto batch = std::make_shared<db::ArrayExecution>(connection, kInsertDetail);
  return [batch] {
    return Timed([&] {
      for (int line = 0; line < kBatchRows; ++line) {
        int id = nextLineId++;
        batch->AddRow({{"STOCKTAKE_IDENT", std::int64_t{id / kBatchRows}},
                       {"BARCODE", std::string()},
                       {"QUANTITY", id * 0.5},
                       {"DESCRIPTION", std::string()},
                       {"DETAILD_ID", std::int64_t{id}},
                       {"ITEM_IDENT", std::int64_t{id % 97}},
                       {"SERIAL_IDENT", id % 3 == 0 ? db::Value{} : db::Value{std::int64_t{id % 5}}},
                       {"CURRENT_QTY", 1.0}});
      }
      batch->Execute();
    });
  };
}

// kSelectsPerChunk runs of the item-class query, as the item-class list runs it on the module's
// scratch query.
Chunk LayerSelect(db::Query& query, long& checksum) {
  return [&query, &checksum] {
    return Timed([&] {
      for (int i = 0; i < kSelectsPerChunk; ++i) {
        query.Close();
        query.SetSql(kSelectClasses);
        query.Open();
        for (; !query.Eof(); query.Next()) {
          checksum +=
              query.AsInteger("itemclass_id") + static_cast<long>(query.AsString("name").size());
        }
      }
    });
  };
}

struct Ratio {
  std::string name;
  double value;
};

void RunMode(const std::string& mode, const db::ConnectionSettings& settings,
             std::vector<Ratio>& ratios) {
  db::CreateDatabase(settings, db::DatabaseOptions{.forcedWrites = false});
  {
    db::Connection setup(settings);
    db::LoadSchema(setup, db::BalanceProcedure::FourInputs);
    std::string classes = "set term ^ ;\n"
                          "execute block as declare k integer = 1; begin\n"
                          "  while (k <= 50) do begin\n"
                          "    insert into ITEMCLASS values (:k, 'Барааны ангилал №' || :k, null, 'C' || :k);\n"
                          "    k = k + 1;\n"
                          "  end\n"
                          "end^\n";
    db::RunSqlScript(setup, classes);
  }

  struct Contender {
    const char* name;
    Chunk chunk;
    double units;  // rows or queries per measurement
    std::vector<double> throughput;
  };
  long checksumLayer = 0, checksumRaw = 0;
  {
    db::Connection connection(settings);
    db::Query query(connection);
    Raw raw(settings);
    const double lines = kBatchRows * kChunks, selects = kSelectsPerChunk * kChunks;
    std::vector<Contender> contenders = {
        {"layer insert", LayerInsert(connection), lines, {}},
        {"raw loop", RawInsertLoop(raw), lines, {}},
        {"raw block 50", RawInsertBlocks(raw, 50), lines, {}},
        {"raw block 200", RawInsertBlocks(raw, 200), lines, {}},
        {"layer select", LayerSelect(query, checksumLayer), selects, {}},
        {"raw select", RawSelect(raw, checksumRaw), selects, {}},
    };
    for (Contender& c : contenders) c.chunk();  // warm-up, unrecorded
    for (int round = 0; round < kRounds; ++round) {
      std::vector<double> seconds(contenders.size(), 0.0);
      for (int chunk = 0; chunk < kChunks; ++chunk) {
        // Each chunk starts with another contender, so that none always runs first.
        for (std::size_t i = 0; i < contenders.size(); ++i) {
          std::size_t c = (round * kChunks + chunk + i) % contenders.size();
          seconds[c] += contenders[c].chunk();
        }
      }
      for (std::size_t c = 0; c < contenders.size(); ++c)
        contenders[c].throughput.push_back(contenders[c].units / seconds[c]);
    }
    auto& layerInsert = contenders[0].throughput;
    std::size_t best = 1;
    for (std::size_t c = 2; c <= 3; ++c) {
      if (Median(contenders[c].throughput) > Median(contenders[best].throughput)) best = c;
    }
    std::printf("%s batch_insert (rows/s): layer %.0f; raw prepared loop %.0f, block of 50 %.0f, "
                "block of 200 %.0f (baseline: %s)\n",
                mode.c_str(), Median(layerInsert), Median(contenders[1].throughput),
                Median(contenders[2].throughput), Median(contenders[3].throughput),
                contenders[best].name);
    std::printf("%s select_itemclass (queries/s): layer %.0f; raw %.0f\n", mode.c_str(),
                Median(contenders[4].throughput), Median(contenders[5].throughput));
    ratios.push_back({"batch_insert_" + mode, PairedRatio(layerInsert, contenders[best].throughput)});
    ratios.push_back({"select_itemclass_" + mode,
                      PairedRatio(contenders[4].throughput, contenders[5].throughput)});
  }
  if (checksumLayer != checksumRaw) {
    std::fprintf(stderr, "db_bench: the layer read other rows than the baseline\n");
    std::exit(1);
  }
  db::DropDatabase(settings);
}

}  // namespace

int main() {
  std::vector<Ratio> ratios;
  try {
    std::string folder = (std::filesystem::temp_directory_path() /
                          ("kivo-db-bench-" + std::to_string(getpid())))
                             .string();
    std::filesystem::create_directories(folder);
    db::ConnectionSettings embedded{folder + "/bench.fdb", "SYSDBA", "", "UTF8", ""};
    RunMode("embedded", embedded, ratios);
    std::filesystem::remove_all(folder);

    const char* server = std::getenv("KIVO_TEST_FB_SERVER");
    const char* directory = std::getenv("KIVO_TEST_FB_DIR");
    if (server && directory) {
      const char* user = std::getenv("KIVO_TEST_FB_USER");
      const char* password = std::getenv("KIVO_TEST_FB_PASSWORD");
      db::ConnectionSettings remote{
          std::string(server) + ":" + directory + "/bench-" + std::to_string(getpid()) + ".fdb",
          user ? user : "SYSDBA", password ? password : "", "UTF8", ""};
      RunMode("remote", remote, ratios);
    } else {
      std::printf("remote: skipped (no KIVO_TEST_FB_SERVER; see scripts/firebird-server)\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "db_bench: %s\n", e.what());
    return 1;
  } catch (const Firebird::FbException&) {
    std::fprintf(stderr, "db_bench: a baseline call failed\n");
    return 1;
  }
  for (const Ratio& ratio : ratios) std::printf("ratio %s %.3f\n", ratio.name.c_str(), ratio.value);
  return 0;
}
