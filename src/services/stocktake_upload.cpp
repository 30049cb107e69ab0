// Services: stock-take upload.
#include "services/stocktake_upload.h"

#include "database/array_execution.h"
#include "database/transaction_scope.h"
#include "request/date_time_text.h"
#include "request/documents/documents.h"
#include "request/webModule.h"
#include "services/service_registry.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace kivo {

namespace {

constexpr std::string_view kHeaderSelect =
    "select STOCKTAKE_ID, DESCRIPTION, OLD_ID, STOCK_DATE, ASSET_ACC, SENT, STOCKTAKE_DEFAULT "
    "from INV_STOCKTAKE where STOCKTAKE_ID = :STOCKTAKE_ID";

constexpr std::string_view kStockDetailInsert =
    "insert into INV_STOCKDETAIL (STOCKTAKE_IDENT, BARCODE, QUANTITY, DESCRIPTION, DETAILD_ID,\n"
    "                             ITEM_IDENT,  SERIAL_IDENT, CURRENT_QTY)\n"
    "values (:STOCKTAKE_IDENT, :BARCODE, :QUANTITY, :DESCRIPTION, :DETAILD_ID, :ITEM_IDENT,\n"
    "        :SERIAL_IDENT, :CURRENT_QTY)";

std::atomic<StockDetailExecutionObserver> stockDetailObserver{nullptr};

// Integer members arrive as 64-bit values but go into 32-bit columns; a value that does not fit
// is refused rather than cut to its low 32 bits.
std::int64_t Int32Member(const json::Object& object, std::string_view name) {
  const std::int64_t value = object.GetInteger(name);
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    throw std::runtime_error(std::string(name) + " " + std::to_string(value) + " is outside the 32-bit integer range");
  return value;
}

std::string DayFolderName(const DateTime& day) {
  char name[16];
  std::snprintf(name, sizeof name, "%04d%02d%02d", day.year, day.month, day.day);
  return name;
}

void ExecuteStockDetails(db::ArrayExecution& qryStockDetail) {
  const std::size_t rows = qryStockDetail.Rows();
  qryStockDetail.Execute();
  if (const StockDetailExecutionObserver observer = stockDetailObserver.load()) observer(rows);
}

// Inserts a row for every element of `detail` whose is_checked is true, each with a new detail id,
// in executions of at most ArrayExecution::kMaxRows rows.
void StoreCheckedLines(Twebdm& module, std::int64_t stocktakeId, const json::Array& detail) {
  db::ArrayExecution qryStockDetail(module.UniConnection, kStockDetailInsert);
  db::StoredProc& newId = module.spNew_ID;
  newId.SetProcedureName("SP_GEN_INV_STOCKDETAIL_ID");
  for (std::size_t i = 0; i < detail.Length(); ++i) {
    const json::ObjectPtr line = detail.ObjectAt(i);
    if (!line->GetBoolean("is_checked")) continue;
    const double quantity = line->GetFloat("quantity");
    const std::int64_t item = Int32Member(*line, "item_ident");
    const std::int64_t serial = Int32Member(*line, "serial_ident");
    const double currentQty = line->GetFloat("current_qty");
    newId.Execute();
    qryStockDetail.AddRow({
        {"STOCKTAKE_IDENT", stocktakeId},
        {"BARCODE", std::string()},
        {"QUANTITY", quantity},
        {"DESCRIPTION", std::string()},
        {"DETAILD_ID", newId.Param0()},
        {"ITEM_IDENT", item},
        {"SERIAL_IDENT", serial},
        {"CURRENT_QTY", currentQty},
    });
    if (qryStockDetail.Rows() == db::ArrayExecution::kMaxRows) ExecuteStockDetails(qryStockDetail);
  }
  if (qryStockDetail.Rows() > 0) ExecuteStockDetails(qryStockDetail);
}

}  // namespace

std::string RewriteStockDate(std::string_view text) {
  constexpr std::string_view kZeroFraction = ".000";
  std::string rewritten;
  rewritten.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (text.substr(pos).starts_with(kZeroFraction)) {
      pos += kZeroFraction.size();
    } else {
      rewritten += text[pos] == '-' ? '/' : text[pos];
      ++pos;
    }
  }
  return rewritten;
}

std::filesystem::path SaveReceivedData(const std::filesystem::path& programFolder, const DateTime& day,
                                       std::string_view documentText, std::int64_t stocktakeId) {
  const std::filesystem::path folder = programFolder / kReceivedDataFolderName / DayFolderName(day);
  const std::filesystem::path file = folder / ("jsonData_" + std::to_string(stocktakeId) + ".json");
  auto fail = [&](const std::error_code& reason) -> void {
    throw std::runtime_error("Cannot create file \"" + file.string() + "\". " + reason.message());
  };
  // An existing folder is no failure, also when a concurrent upload has just created it.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) fail(error);

  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) fail(std::error_code(errno, std::generic_category()));
  out.write(documentText.data(), static_cast<std::streamsize>(documentText.size()));
  out.write("\r\n", 2);
  out.close();
  if (!out) {
    const std::error_code reason(errno ? errno : EIO, std::generic_category());
    // A copy cut short (a full disk, say) would pass for a document that arrived that way.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    fail(reason);
  }
  return file;
}

void SetStockDetailExecutionObserver(StockDetailExecutionObserver observer) { stockDetailObserver.store(observer); }

void SaveMobileItemCheck(Twebdm& module, const http::Request& request, std::string& replyText) {
  const json::ObjectPtr document = json::Object::Parse(request.Content());
  const json::ArrayPtr detail = document->GetArray("detail");
  const DateTime stockDate =
      StrToDateTime(RewriteStockDate(document->GetString("stock_date")), module.settings().regional, LocalNow());

  // The header and its lines are stored together or not at all, so a failed upload never leaves
  // a partial stock-take that looks like a real count. Running the id procedure calls inside this
  // one transaction also spares them a commit each.
  db::TransactionScope transaction(module.UniConnection);

  db::StoredProc& newId = module.spNew_ID;
  newId.SetProcedureName("SP_GEN_INV_STOCKTAKE_ID");
  newId.Execute();
  const std::int64_t stocktakeId = newId.Param0();

  db::Query& header = module.qrySQL;
  header.SetSql(kHeaderSelect);
  header.SetKeyField("STOCKTAKE_ID");
  header.SetInteger("STOCKTAKE_ID", stocktakeId);
  header.Open();
  header.Edit();

  // The archive records what arrived, whatever becomes of the rows.
  SaveReceivedData(module.ProgramFolder(), LocalNow(), document->ToIndented(), stocktakeId);

  header.SetField("STOCKTAKE_ID", stocktakeId);
  header.SetField("DESCRIPTION", document->GetString("comment"));
  header.SetField("OLD_ID", Int32Member(*document, "stocktake_id"));
  header.SetField("STOCK_DATE", stockDate);
  header.SetField("ASSET_ACC", document->GetString("asset_acc"));
  header.SetField("SENT", false);
  header.SetField("STOCKTAKE_DEFAULT", false);
  header.Post();
  header.Close();

  StoreCheckedLines(module, stocktakeId, *detail);
  transaction.Commit();

  auto reply = json::Object::New();
  reply->SetBoolean("success", true);
  reply->SetObject("data", json::Object::Parse(R"({"success":true})"));
  replyText = reply->ToCompact();
}

void RegisterStocktakeUploadServices(ServiceRegistry& registry) {
  registry.services["mobile-itemcheck"] = &SaveMobileItemCheck;
}

}  // namespace kivo
