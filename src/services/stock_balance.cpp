// Services: stock balance for counting.
#include "services/stock_balance.h"

#include "common/date_time.h"
#include "common/text.h"
#include "request/date_time_text.h"
#include "request/documents/documents.h"
#include "request/webModule.h"
#include "services/class_list.h"
#include "services/service_registry.h"

#include <exception>
#include <vector>

namespace kivo {

namespace {

// Every query reads the same columns, so one loop builds the lines of both.
constexpr std::string_view kSerialLevelSelect =
    "select I.ITEM_ID, S.SERIAL_ID, B.C2QTY, B.PRICE, I.DESCRIPTION, I.BARCODE, S.SERIALNO "
    "from ITEM I "
    "left join ITEM_SERIAL S on S.ITEM_IDENT = I.ITEM_ID ";
constexpr std::string_view kItemLevelSelect =
    "select I.ITEM_ID, 0 as SERIAL_ID, B.C2QTY, B.PRICE, I.DESCRIPTION, I.BARCODE, null as SERIALNO "
    "from ITEM I ";
constexpr std::string_view kAccountCondition = "where I.ASSET_ACC = :ASSET_ACC";

// {"success":true,"data":[ and ]}: the frame of the list reply as the compact writer gives it.
constexpr std::string_view kReplyStart = R"({"success":true,"data":[)";
constexpr std::string_view kReplyEnd = "]}";

// A long text gathered in pieces of a fixed size and joined once its length is known, so that it
// never sits in a half-empty buffer or is copied as it grows.
class PieceText {
 public:
  std::string& Current() {
    if (pieces_.empty() || pieces_.back().size() >= kPieceBytes) {
      pieces_.emplace_back();
      pieces_.back().reserve(kPieceBytes + kLineAllowance);
    }
    return pieces_.back();
  }

  // The whole text; the pieces are released as they are copied.
  std::string Join() {
    std::size_t length = 0;
    for (const std::string& piece : pieces_) length += piece.size();
    std::string text;
    text.reserve(length);
    for (std::string& piece : pieces_) {
      text += piece;
      std::string().swap(piece);
    }
    pieces_.clear();
    return text;
  }

 private:
  static constexpr std::size_t kPieceBytes = 256 * 1024;
  static constexpr std::size_t kLineAllowance = 4096;  // a piece takes lines until it is full
  std::vector<std::string> pieces_;
};

// Writes the query's rows as line objects. The lines are written one by one rather than gathered
// in a document first: a count sheet can hold tens of thousands of lines, and their text takes a
// fraction of the memory the document would.
void WriteLines(db::Query& rows, PieceText& text) {
  const json::ObjectPtr line = json::Object::New();
  bool first = true;
  for (; !rows.Eof(); rows.Next()) {
    line->SetString("barcode", rows.AsString("BARCODE"));
    line->SetFloat("current_qty", rows.AsFloat("C2QTY"));
    line->SetFloat("quantity", 0);
    line->SetString("comment", "");
    line->SetString("description", rows.AsString("DESCRIPTION"));
    line->SetInteger("item_ident", rows.AsInteger("ITEM_ID"));
    line->SetInteger("serial_ident", rows.AsInteger("SERIAL_ID"));
    line->SetString("serialno", TrimControl(rows.AsString("SERIALNO")));
    line->SetBoolean("is_checked", false);
    line->SetFloat("price", rows.AsFloat("PRICE"));
    std::string& out = text.Current();
    if (!first) out += ',';
    first = false;
    line->AppendCompact(out);
  }
}

}  // namespace

std::string BalanceQueryText(const Settings& settings, std::size_t classCount) {
  std::string sql;
  if (settings.kivoVersion == "KIVOF") {
    sql = kSerialLevelSelect;
    sql += settings.isKivoXE4
               ? "left join CALC_ITEMPRICEBAL(I.ITEM_ID, null, :STOCK_DATE, S.SERIAL_ID, null) B on 1 = 1 "
               : "left join CALC_ITEMPRICEBAL(I.ITEM_ID, null, :STOCK_DATE, S.SERIAL_ID) B on 1 = 1 ";
  } else {
    sql = kItemLevelSelect;
    sql += "left join CALC_ITEMPRICEBAL(I.ITEM_ID, null, :STOCK_DATE, null) B on 1 = 1 ";
  }
  sql += kAccountCondition;
  if (classCount > 0) sql += ClassFilterCondition("I.ITEMCLASS", classCount);
  return sql;
}

bool CalcItemBalance(Twebdm& module, const http::Request& request, std::string& replyText) {
  json::Object::Parse(replyText);
  const std::string stockDate = request.Header("stock_date");
  const DateTime moment = TruncateToSeconds(StrToDateTime(stockDate, module.settings().regional, LocalNow()));
  const std::string assetAcc = request.Header("asset_acc");
  const std::string custom = request.Header("custom");
  const bool classFilter = !custom.empty() && custom != "null";

  try {
    std::vector<ClassListElement> classes;
    if (classFilter) classes = ParseClassList(custom);

    const std::string sql = BalanceQueryText(module.settings(), classes.size());
    module.WriteConnectLog(sql);

    PieceText reply;
    reply.Current() += kReplyStart;
    {
      // A query of the service's own rather than the scratch query: a count sheet's rows take
      // megabytes, and the scratch query keeps the buffer of its rows after closing, for as long
      // as the module lives. The statement is still prepared once per connection.
      db::Query query(module.UniConnection, sql);
      query.SetDateTime("STOCK_DATE", moment);
      query.SetString("ASSET_ACC", assetAcc);
      BindClassList(query, classes);
      query.Open();
      WriteLines(query, reply);
    }  // the rows are released before the reply is joined
    reply.Current() += kReplyEnd;
    replyText = reply.Join();
    return true;
  } catch (const std::exception& error) {
    module.WriteConnectLog(std::string("Алдаа: ") + error.what());
    replyText = json::FailureDocument(error.what());
    return false;
  }
}

void RegisterStockBalanceServices(ServiceRegistry& registry) {
  registry.services["calc-itembalance"] = [](Twebdm& module, const http::Request& request, std::string& replyText) {
    CalcItemBalance(module, request, replyText);
  };
}

}  // namespace kivo
