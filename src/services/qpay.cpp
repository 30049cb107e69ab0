// Services: QPay payment records.
#include "services/qpay.h"

#include "database/query.h"
#include "request/documents/documents.h"
#include "request/webModule.h"
#include "services/service_registry.h"

#include <cstdint>
#include <exception>
#include <string_view>

namespace kivo {

namespace {

constexpr std::string_view kJson = "application/json";
constexpr std::string_view kSuccess = R"({"success":true})";

constexpr std::string_view kCheck = "CHECK";
constexpr std::string_view kWait = "WAIT";
constexpr std::string_view kCanceled = "CANCELED";

// The id procedure that numbers stock-take lines numbers payment rows too.
constexpr std::string_view kNewIdProcedure = "SP_GEN_INV_STOCKDETAIL_ID";

// qryQpay, the payments of one invoice number. The statement is prepared once per connection.
constexpr std::string_view kQpaySql =
    "select * from QPAY_PAYMENT\n"
    "where (invoiceno = :invoiceno)";

// Every column of QPAY_PAYMENT, checked when qryQpay opens, so that a table the invoice software
// changed fails with the column's name instead of storing or reading something else.
void DeclareQpayFields(db::Query& qryQpay) {
  using db::FieldType;
  qryQpay.DeclareFields({
      {"ID", FieldType::Integer},
      {"ORDER_IDENT", FieldType::Integer},
      {"INVOICENO", FieldType::WideString},
      {"INVOICE_DESCRIPTION", FieldType::WideString},
      {"SENDER_BRANCH_CODE", FieldType::WideString},
      {"AMOUNT", FieldType::Float},
      {"CALLBACK_URL", FieldType::WideString},
      {"PAYMENT_STATUS", FieldType::WideString},
      {"INVOICEID", FieldType::WideString},
  });
  qryQpay.SetKeyField("ID");
}

// Opens qryQpay on the rows of `invoiceNo`, positioned on the first of them in the database's
// order. An empty result reads ID as 0, so "no row" and "a row whose ID is 0 or less" look alike.
void OpenPayments(db::Query& qryQpay, const std::string& invoiceNo) {
  qryQpay.Close();
  qryQpay.SetString("invoiceno", invoiceNo);
  qryQpay.Open();
}

bool HasPaymentRow(const db::Query& qryQpay) { return qryQpay.AsInteger("ID") > 0; }

}  // namespace

void RecordQPayPayment(Twebdm& module, const http::Request& request, http::Response& response) {
  response.SetContentType(std::string(kJson));
  response.SetStatus(200);
  response.SetContent(std::string(kSuccess));
  try {
    const std::string invoiceNo = request.QueryField("payment_id");
    // QPay's callback is kept in the log: it is the only trace of a notification besides the row.
    module.WriteConnectLog(request.Content());

    db::Query qryQpay(module.UniConnection, kQpaySql);
    DeclareQpayFields(qryQpay);
    OpenPayments(qryQpay, invoiceNo);
    if (!HasPaymentRow(qryQpay)) {
      qryQpay.Insert();
      module.spNew_ID.SetProcedureName(kNewIdProcedure);
      module.spNew_ID.Execute();
      qryQpay.SetField("ID", module.spNew_ID.Param0());
      qryQpay.SetField("ORDER_IDENT", std::int64_t{-1});
      qryQpay.SetField("INVOICENO", invoiceNo);
      qryQpay.SetField("AMOUNT", 0.0);
    } else {
      qryQpay.Edit();
    }
    qryQpay.SetField("PAYMENT_STATUS", std::string(kCheck));
    qryQpay.Post();
  } catch (const std::exception& error) {
    // QPay must hear that the payment was not recorded, or the payer's notification is lost: a
    // failure answer makes it call again. A failing log escapes, and the server answers 500 itself.
    module.WriteConnectLog(error.what());
    response.SetStatus(500);
    response.SetContentType(std::string(kJson));
    response.SetContent(json::FailureDocument(error.what()));
  }
}

void CheckQPayResponse(Twebdm& module, const http::Request& request, http::Response& response) {
  try {
    const std::string invoiceNo = request.QueryField("invoiceno");
    db::Query qryQpay(module.UniConnection, kQpaySql);
    DeclareQpayFields(qryQpay);
    OpenPayments(qryQpay, invoiceNo);

    auto reply = json::Object::New();
    reply->SetBoolean("success", true);
    response.SetContentType(std::string(kJson));
    response.SetStatus(200);
    // Only the exact text counts: another letter case or any added character is still waiting.
    const bool paid = qryQpay.AsString("PAYMENT_STATUS") == kCheck;
    reply->SetString("payment_status", paid ? kCheck : kWait);
    response.SetContent(reply->ToCompact());
  } catch (const std::exception& error) {
    module.WriteConnectLog("get response error = " + std::string(error.what()));
    response.SetStatus(500);
    response.SetContentType(std::string(kJson));
    response.SetContent(json::FailureDocument(error.what()));
  }
}

void CancelQPayPayment(Twebdm& module, const http::Request& request, std::string& replyText) {
  try {
    const std::string invoiceNo = request.QueryField("payment_id");
    replyText = std::string(kSuccess);
    db::Query qryQpay(module.UniConnection, kQpaySql);
    DeclareQpayFields(qryQpay);
    OpenPayments(qryQpay, invoiceNo);
    if (HasPaymentRow(qryQpay)) {
      qryQpay.Edit();
      qryQpay.SetField("PAYMENT_STATUS", std::string(kCanceled));
      qryQpay.Post();
    }
  } catch (const std::exception& error) {
    replyText = json::FailureDocument(error.what());
  }
}

void RegisterQPayServices(ServiceRegistry& registry) {
  registry.services["qpaycancel"] = &CancelQPayPayment;
  registry.qpayPayment = &RecordQPayPayment;
  registry.checkQPayResponse = &CheckQPayResponse;
}

}  // namespace kivo
