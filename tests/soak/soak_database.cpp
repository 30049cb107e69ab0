/*
 * Builds the soak database before a run and, after the run, checks what the database and the
 * stock-take archive hold against what each client was told. CreateSoakDatabase loads the schema
 * and the demo data, then adds in one transaction an order, its lines and its first payments for
 * each client, using the numbering of soak_data.h. CheckStoredData opens one connection and runs
 * three checks in turn, for uploads, ratings and payments. Each check reads the clients' ledgers
 * and the database, and adds its counts and violation texts to one shared DataFindings. A Busy
 * outcome is taken to mean nothing was written, Ok that it was, and a failure that it may or may
 * not have been.
 */
#include "soak_database.h"

#include "common/date_time.h"
#include "database/database_file.h"
#include "database/query.h"
#include "database/schema.h"
#include "database/transaction_scope.h"
#include "soak_data.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace kivo::soak {

namespace {

namespace fs = std::filesystem;

// One stock-take header as read back, with the number of its detail rows and the sum of their
// quantities.
struct StoredStocktake {
  std::int64_t id = 0;
  long long lines = 0;
  double quantity = 0;
};

// The stock-takes in the database by comment, each with its line count and quantity total.
std::map<std::string, std::vector<StoredStocktake>> ReadStocktakes(db::Connection& connection) {
  db::Query query(connection,
                  "select h.STOCKTAKE_ID, h.DESCRIPTION, count(d.DETAILD_ID) as LINES, sum(d.QUANTITY) as QTY "
                  "from INV_STOCKTAKE h left join INV_STOCKDETAIL d on d.STOCKTAKE_IDENT = h.STOCKTAKE_ID "
                  "group by h.STOCKTAKE_ID, h.DESCRIPTION");
  query.Open();
  // Keyed by comment because the comment is what a client knows of its upload. Each key holds a
  // vector because the same comment can be stored more than once, which CheckUploads reports.
  std::map<std::string, std::vector<StoredStocktake>> found;
  for (; !query.Eof(); query.Next())
    found[query.AsString("DESCRIPTION")].push_back(
        {query.AsInteger("STOCKTAKE_ID"), query.AsInteger("LINES"), query.AsFloat("QTY")});
  return found;
}

// Runs a query that must give its answer in a column named N, and returns that value from the
// first row.
std::int64_t Count(db::Connection& connection, std::string_view sql) {
  db::Query query(connection, sql);
  query.Open();
  return query.AsInteger("N");
}

// Archive files by stock-take id, wherever the day folder is.
std::map<std::int64_t, fs::path> ReadArchive(const fs::path& programFolder) {
  std::map<std::int64_t, fs::path> files;
  const fs::path archive = programFolder / "receivedDatas";
  // A missing archive folder gives no copies, not an error; every stored stock-take is then
  // reported as lacking one.
  if (!fs::exists(archive)) return files;
  // Recursive, so files in day subfolders at any depth are found.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(archive)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || !name.starts_with("jsonData_") || !name.ends_with(".json")) continue;
    // The id sits between the 9-character prefix "jsonData_" and the 5-character ".json", so 14
    // characters are cut: "jsonData_42.json" gives substr(9, 2) = "42". A name whose middle is not
    // a number makes stoll throw, which ends the whole check.
    files[std::stoll(name.substr(9, name.size() - 14))] = entry.path();
  }
  return files;
}

// Reads the whole file as bytes and looks for the text anywhere in it.
bool FileHolds(const fs::path& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return content.find(text) != std::string::npos;
}

void CheckUploads(db::Connection& connection, const fs::path& programFolder,
                  const std::vector<const ClientLedger*>& ledgers, DataFindings& findings) {
  std::map<std::string, std::vector<StoredStocktake>> stored = ReadStocktakes(connection);
  const std::map<std::int64_t, fs::path> archive = ReadArchive(programFolder);
  findings.archiveFiles = static_cast<int>(archive.size());
  std::set<std::int64_t> storedIds;
  // Every stored stock-take counts toward the totals. It must have an archive copy whose text
  // contains its comment in quotes, as a JSON string value would appear.
  for (const auto& [comment, stocktakes] : stored)
    for (const StoredStocktake& stocktake : stocktakes) {
      ++findings.stocktakes;
      findings.detailRows += stocktake.lines;
      storedIds.insert(stocktake.id);
      const auto file = archive.find(stocktake.id);
      if (file == archive.end())
        findings.violations.push_back("stock-take " + std::to_string(stocktake.id) + " (\"" + comment + "\") has no archive copy");
      else if (!FileHolds(file->second, "\"" + comment + "\""))
        findings.violations.push_back("the archive copy of stock-take " + std::to_string(stocktake.id) +
                                      " does not hold its comment \"" + comment + "\"");
    }
  // Archive copies with no matching header are only counted, never reported as a violation.
  for (const auto& [id, file] : archive)
    if (!storedIds.count(id)) ++findings.archivesWithoutStocktake;

  for (const ClientLedger* ledger : ledgers)
    for (const UploadRecord& upload : ledger->uploads) {
      ++findings.uploadsSent;
      // Each comment is taken out of the map once it is matched, so whatever is left after this
      // loop was stored without any client having sent it. A later upload with the same comment
      // then finds no copies.
      const auto found = stored.find(upload.comment);
      const std::vector<StoredStocktake> copies = found == stored.end() ? std::vector<StoredStocktake>() : found->second;
      if (found != stored.end()) stored.erase(found);
      // Every copy must hold exactly the line count and quantity total the client sent. The
      // quantity is a floating sum, so it is compared within 1e-6.
      for (const StoredStocktake& copy : copies)
        if (copy.lines != upload.lines || std::fabs(copy.quantity - upload.quantitySum) > 1e-6)
          findings.violations.push_back("stock-take " + std::to_string(copy.id) + " (\"" + upload.comment + "\") holds " +
                                        std::to_string(copy.lines) + " of its " + std::to_string(upload.lines) + " lines");
      // How many copies may exist depends on the reply: exactly one for an acknowledged upload,
      // none for a refused (busy) one, and none or one for a failed one.
      switch (upload.outcome) {
        case Outcome::Ok:
          ++findings.uploadsAcknowledged;
          if (copies.size() != 1)
            findings.violations.push_back("the acknowledged upload \"" + upload.comment + "\" is stored " +
                                          std::to_string(copies.size()) + " times");
          break;
        case Outcome::Busy:
          if (!copies.empty()) findings.violations.push_back("the refused upload \"" + upload.comment + "\" was stored");
          break;
        case Outcome::ServiceError:
        case Outcome::Violation:
          ++findings.uploadsFailed;
          if (copies.size() > 1)
            findings.violations.push_back("the failed upload \"" + upload.comment + "\" is stored " +
                                          std::to_string(copies.size()) + " times");
          if (!copies.empty()) ++findings.uploadsFailedButStored;
          break;
      }
    }
  for (const auto& [comment, copies] : stored)
    findings.violations.push_back("a stock-take no client had sent: \"" + comment + "\"");

  // Detail rows whose header is gone are invisible to ReadStocktakes, which starts from the
  // headers, so they are counted here separately.
  if (const std::int64_t orphans = Count(connection,
                                         "select count(*) as N from INV_STOCKDETAIL d where not exists "
                                         "(select 1 from INV_STOCKTAKE h where h.STOCKTAKE_ID = d.STOCKTAKE_IDENT)"))
    findings.violations.push_back(std::to_string(orphans) + " stock-take lines without their stock-take");
}

void CheckRatings(db::Connection& connection, const std::vector<const ClientLedger*>& ledgers, DataFindings& findings) {
  // What each line must hold: the last rating acknowledged, unless a later request failed and may
  // or may not have written it.
  std::map<int, std::optional<int>> expected;
  // Records are walked client by client in ledger order, and each client has lines of its own
  // (TransId), so a later record for a line overwrites an earlier one. A Busy record leaves the
  // previous expectation standing; a failure makes the line unknown until a later acknowledged
  // rating.
  for (const ClientLedger* ledger : ledgers)
    for (const RatingRecord& rating : ledger->ratings)
      for (const auto& [line, value] : rating.lines) {
        if (rating.outcome == Outcome::Ok) expected[line] = value;
        else if (rating.outcome != Outcome::Busy) expected[line] = std::nullopt;
      }
  // 1000000 is the lowest id TransId gives, so only the soak's own lines are read.
  db::Query query(connection, "select TRANS_ID, MASS from TRANSAC where TRANS_ID >= 1000000");
  query.Open();
  for (; !query.Eof(); query.Next()) {
    const auto line = expected.find(static_cast<int>(query.AsInteger("TRANS_ID")));
    // Lines that no client rated, or whose last state is unknown, are not compared.
    if (line == expected.end() || !line->second) continue;
    ++findings.ratingLinesCompared;
    if (query.AsFloat("MASS") != *line->second)
      findings.violations.push_back("rating line " + std::to_string(line->first) + " holds " + query.AsString("MASS") +
                                    " where " + std::to_string(*line->second) + " was acknowledged");
  }
}

// A payment as its client can know it.
struct PaymentState {
  // Becomes false once a failed request may or may not have changed the row. The payment is then
  // neither compared in the database nor checked in status answers.
  bool known = true;
  bool exists = false;
  std::string status;  // of an existing row
  // The status answer the client must have received: CHECK only for an existing row in state
  // CHECK. NEW, CANCELED and a missing row all answer WAIT.
  std::string Answer() const { return exists && status == "CHECK" ? "CHECK" : "WAIT"; }
};

void CheckPayments(db::Connection& connection, const std::vector<const ClientLedger*>& ledgers,
                   DataFindings& findings) {
  // Seeded with every invoice of every client. With 4 invoices per client and 2 made beforehand,
  // SOAK-c-0 and SOAK-c-1 start as existing NEW rows, and SOAK-c-2 and SOAK-c-3 start without a
  // row.
  std::map<std::string, PaymentState> states;
  for (std::size_t client = 0; client < ledgers.size(); ++client)
    for (int invoice = 0; invoice < kInvoicesPerClient; ++invoice)
      states[Invoice(static_cast<int>(client), invoice)] = {true, invoice < kInvoicesMadeBeforehand, "NEW"};

  for (const ClientLedger* ledger : ledgers)
    for (const InvoiceRecord& record : ledger->invoices) {
      PaymentState& state = states[record.invoice];
      // A busy reply changed nothing, so it neither updates the state nor has its answer checked.
      if (record.outcome == Outcome::Busy) continue;
      switch (record.action) {
        case InvoiceAction::Notify:
          // An acknowledged notification leaves the row existing in CHECK, whatever it was before.
          if (record.outcome == Outcome::Ok) state = {true, true, "CHECK"};
          else
            state.known = false;
          break;
        case InvoiceAction::Cancel:
          if (record.outcome != Outcome::Ok) state.known = false;
          else if (state.exists) state.status = "CANCELED";
          break;
        case InvoiceAction::Check:
          // Answers are compared only while the state is known. One failed request therefore stops
          // the checks for that invoice until a successful notification makes it known again.
          if (record.outcome != Outcome::Ok || !state.known) break;
          ++findings.statusAnswersCompared;
          if (record.answer != state.Answer())
            findings.violations.push_back("payment " + record.invoice + " was reported " + record.answer + " where " +
                                          state.Answer() + " was due");
          break;
      }
    }

  // Grouping makes duplicate rows show as N above 1; max() gives one status to compare when there
  // are several.
  db::Query query(connection,
                  "select INVOICENO, count(*) as N, max(PAYMENT_STATUS) as STATUS from QPAY_PAYMENT "
                  "where INVOICENO starting with 'SOAK-' group by INVOICENO");
  query.Open();
  std::set<std::string> seen;
  for (; !query.Eof(); query.Next()) {
    const std::string invoice = query.AsString("INVOICENO");
    seen.insert(invoice);
    if (query.AsInteger("N") != 1)
      findings.violations.push_back("payment " + invoice + " has " + query.AsString("N") + " rows");
    const auto state = states.find(invoice);
    // Rows for invoices outside the seeded set, or in an unknown state, are recorded as seen but
    // not judged.
    if (state == states.end() || !state->second.known) continue;
    ++findings.paymentsCompared;
    // A row where none is due is reported here, with "no row" as the due state.
    if (!state->second.exists || query.AsString("STATUS") != state->second.status)
      findings.violations.push_back("payment " + invoice + " holds " + query.AsString("STATUS") + " where " +
                                    (state->second.exists ? state->second.status : std::string("no row")) + " was due");
  }
  // Known payments due to exist that the query never returned.
  for (const auto& [invoice, state] : states)
    if (state.known && state.exists && !seen.count(invoice)) {
      ++findings.paymentsCompared;
      findings.violations.push_back("payment " + invoice + " is missing");
    }
}

}  // namespace

// The soak rows go in after the schema and demo data, inside one transaction that is committed
// only at the end.
void CreateSoakDatabase(const db::ConnectionSettings& settings, int clients) {
  db::CreateDatabase(settings);
  db::Connection connection(settings);
  db::LoadSchema(connection, db::BalanceProcedure::FourInputs);
  db::LoadDemoData(connection);

  db::TransactionScope transaction(connection);
  db::Query order(connection, "insert into ORDERS (ORDER_ID, ODATE, ONUMBER, PURCHASER) values (:ID, :ODATE, :ONUMBER, 1)");
  db::Query line(connection,
                 "insert into TRANSAC (TRANS_ID, ORDER_IDENT, ITEM_IDENT, OPTIMUM_ID, DEGREE, MASS) "
                 "values (:ID, :ORDER_ID, :ITEM, :EMPLOYEE, :DEGREE, null)");
  db::Query payment(connection,
                    "insert into QPAY_PAYMENT (ID, ORDER_IDENT, INVOICENO, AMOUNT, PAYMENT_STATUS) "
                    "values (gen_id(GEN_INV_STOCKDETAIL_ID, 1), :ORDER_ID, :INVOICENO, 1000, 'NEW')");
  // Every order is dated today at 10:00:00.000 local time.
  DateTime today = LocalNow();
  today.hour = 10;
  today.minute = today.second = today.millisecond = 0;
  for (int client = 0; client < clients; ++client) {
    order.SetInteger("ID", OrderId(client));
    order.SetDateTime("ODATE", today);
    order.SetString("ONUMBER", OrderNumber(client));
    order.Execute();
    // The rated lines, and one line of goods that the order services leave out.
    for (int number = 0; number <= kRatedLinesPerClient; ++number) {
      line.SetInteger("ID", TransId(client, number));
      line.SetInteger("ORDER_ID", OrderId(client));
      line.SetInteger("ITEM", 90001 + number);
      line.SetInteger("EMPLOYEE", 1 + number);
      line.SetInteger("DEGREE", number < kRatedLinesPerClient ? 1 : 0);
      line.Execute();
    }
    for (int invoice = 0; invoice < kInvoicesMadeBeforehand; ++invoice) {
      payment.SetInteger("ORDER_ID", OrderId(client));
      payment.SetString("INVOICENO", Invoice(client, invoice));
      payment.Execute();
    }
  }
  transaction.Commit();
}

// One connection serves all three checks, and each adds to the same findings. Their violations
// therefore come out in the order uploads, ratings, payments.
DataFindings CheckStoredData(const db::ConnectionSettings& settings, const fs::path& programFolder,
                             const std::vector<const ClientLedger*>& ledgers) {
  DataFindings findings;
  db::Connection connection(settings);
  CheckUploads(connection, programFolder, ledgers, findings);
  CheckRatings(connection, ledgers, findings);
  CheckPayments(connection, ledgers, findings);
  return findings;
}

}  // namespace kivo::soak
