// Services: orders and service ratings.
#include "services/orders.h"

#include <cstdint>
#include <limits>
#include <stdexcept>

#include "common/date_time.h"
#include "common/text.h"
#include "database/query.h"
#include "request/documents/documents.h"
#include "services/MFunc.h"
#include "services/service_registry.h"

namespace kivo {

namespace {

// Filtering t.degree in the where clause drops orders with no degree-1 line entirely. Every row
// repeats the order's date, number and client name.
constexpr std::string_view kOrderSql =
    "select t.trans_id,e.name,i.description,o.odate,o.onumber,c.name as clientname  from orders o\n"
    "left join transac t on (o.order_id = t.order_ident)\n"
    "left join item i on (t.item_ident = i.item_id)\n"
    "left join employee e on (t.optimum_id = e.employee_id)\n"
    "left join clients c on (o.purchaser = c.client_id)\n"
    "where o.order_id=:OrderID and t.degree = 1";

constexpr std::string_view kUpdTransacSql =
    "update transac set mass = :rate\n"
    "where trans_id = :transID";

// Counts rated lines per distinct mass value; unrated lines (mass 0 or less) are left out.
constexpr std::string_view kSumRateSql =
    "select t.mass, count(*) as rcount from orders o\n"
    "left join transac t on (o.order_id = t.order_ident)\n"
    "where o.odate>=:date1 and o.odate<:date2 and t.mass>0\n"
    "group by t.mass";

// Counts orders, not lines: an order with several rated lines counts once.
constexpr std::string_view kCountRateSql =
    "select count(distinct o.order_id) as ratecount from orders o\n"
    "left join transac t on (o.order_id = t.order_ident)\n"
    "where o.odate>=:date1 and o.odate<:date2 and t.mass>0";

constexpr std::string_view kOrderNotFound = "Ордер олдсонгүй";

// The query text is cut at "&" and "=", so its second word is the first parameter's value.
constexpr CharSet kQueryDelimiters{U'&', U'='};

std::string Trimmed(std::string_view text) { return std::string(TrimControl(text)); }

// A JSON integer that must fit the column it is written to; a value that does not would otherwise
// reach the database cut to its low bits, naming another line or another rating.
std::int64_t CheckedInteger(std::int64_t value, std::int64_t low, std::int64_t high, std::string_view member,
                            std::size_t element) {
  // The message numbers elements from 1, so element 0 is reported as item 1.
  if (value < low || value > high)
    throw std::out_of_range("The " + std::string(member) + " " + std::to_string(value) + " of item " +
                            std::to_string(element + 1) + " is outside " + std::to_string(low) + " to " +
                            std::to_string(high));
  return value;
}

}  // namespace

void GetOrderInfo(Twebdm& module, const http::Request& request, std::string& replyText) {
  // Example: a query text "OrderID=15&x=2" cuts into "OrderID", "15", "x", "2", so the id is 15.
  const std::int32_t orderId = StrToInt(PickWord(2, request.QueryText(), kQueryDelimiters));

  db::Query qryOrder(module.UniConnection, kOrderSql);
  qryOrder.Close();
  qryOrder.SetInteger("OrderID", orderId);
  qryOrder.Open();

  auto reply = json::Object::New();
  if (qryOrder.IsEmpty()) {
    reply->SetBoolean("success", false);
    reply->SetString("message", kOrderNotFound);
    replyText = reply->ToCompact();
    return;
  }
  reply->SetBoolean("success", true);
  // The order's own fields are read from the first row, before the loop walks the lines.
  reply->SetDateTime("odate", qryOrder.AsDateTime("ODATE"));
  reply->SetString("onumber", Trimmed(qryOrder.AsString("ONUMBER")));
  reply->SetString("clientname", Trimmed(qryOrder.AsString("CLIENTNAME")));
  auto items = json::Array::New();
  items->Reserve(qryOrder.RecordCount());
  for (qryOrder.First(); !qryOrder.Eof(); qryOrder.Next()) {
    auto item = json::Object::New();
    item->Reserve(4);
    item->SetInteger("id", qryOrder.AsInteger("TRANS_ID"));
    // The data layer has removed the blanks that fill up the fixed-length name; leading ones stay.
    item->SetString("serviceBy", qryOrder.AsString("NAME"));
    item->SetString("serviceName", Trimmed(qryOrder.AsString("DESCRIPTION")));
    // The client fills `rating` in and sends the items back to orderrating, which skips those
    // still null.
    item->SetNull("rating");
    items->AppendObject(std::move(item));
  }
  reply->SetArray("items", std::move(items));
  replyText = reply->ToCompact();
}

void SaveOrderRating(Twebdm& module, const http::Request&, std::string& replyText) {
  // On entry `replyText` holds the request body; it is parsed here and replaced by the answer at
  // the end.
  auto document = json::Object::Parse(replyText);
  const json::ArrayPtr items = document->GetArray("items");

  db::Query qryUpdTransac(module.UniConnection, kUpdTransacSql);
  for (std::size_t i = 0; i < items->Length(); ++i) {
    const json::ObjectPtr item = items->ObjectAt(i);
    // The null check comes first, so the id of a skipped element is never range-checked.
    if (item->GetNullStatus("rating") == json::Object::NullStatus::Null) continue;
    // The id must fit 32 bits and the rating 16 bits; either one out of range throws before
    // anything of this element is written.
    const std::int64_t transId = CheckedInteger(item->GetInteger("id"), std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max(), "id", i);
    const std::int64_t rate = CheckedInteger(item->GetInteger("rating"), std::numeric_limits<std::int16_t>::min(),
                                             std::numeric_limits<std::int16_t>::max(), "rating", i);
    // The same prepared update is closed and rebound for each element.
    qryUpdTransac.Close();
    qryUpdTransac.SetInteger("rate", rate);
    qryUpdTransac.SetInteger("transID", transId);
    qryUpdTransac.Execute();
  }

  // The answer is the client's own document with `success` added.
  document->SetBoolean("success", true);
  replyText = document->ToCompact();
}

void GetRateInfo(Twebdm& module, const http::Request&, std::string& replyText) {
  // The window runs from the start of yesterday to the start of tomorrow. Example: at 10:00 on day
  // D it covers D-1 00:00 up to, but not including, D+1 00:00.
  const DateTime today = StartOfDay(LocalNow());
  const DateTime yesterday = AddDays(today, -1);
  const DateTime tomorrow = AddDays(today, 1);

  db::Query qrySumRate(module.UniConnection, kSumRateSql);
  qrySumRate.Close();
  qrySumRate.SetDateTime("date1", yesterday);
  qrySumRate.SetDateTime("date2", tomorrow);
  qrySumRate.Open();

  db::Query qryCountRate(module.UniConnection, kCountRateSql);
  qryCountRate.Close();
  qryCountRate.SetDateTime("date1", yesterday);
  qryCountRate.SetDateTime("date2", tomorrow);
  qryCountRate.Open();

  auto reply = json::Object::New();
  reply->SetBoolean("success", true);
  // The aggregate without a group by gives exactly one row, so no positioning is needed.
  reply->SetInteger("ratecount", qryCountRate.AsInteger("RATECOUNT"));
  auto rates = json::Array::New();
  for (qrySumRate.First(); !qrySumRate.Eof(); qrySumRate.Next()) {
    auto rate = json::Object::New();
    // A float rounds to the nearest integer, halves to the even neighbour.
    rate->SetInteger("rating", qrySumRate.AsInteger("MASS"));
    rate->SetInteger("count", qrySumRate.AsInteger("RCOUNT"));
    rates->AppendObject(std::move(rate));
  }
  reply->SetArray("rates", std::move(rates));
  replyText = reply->ToCompact();
}

void RegisterOrderServices(ServiceRegistry& registry) {
  // A name already registered is replaced by a later assignment.
  registry.services["orderinfo"] = &GetOrderInfo;
  registry.services["orderrating"] = &SaveOrderRating;
  registry.services["rateinfo"] = &GetRateInfo;
}

}  // namespace kivo
