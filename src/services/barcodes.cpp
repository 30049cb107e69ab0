// Services: barcode list.
#include "services/barcodes.h"

#include "request/documents/documents.h"
#include "request/webModule.h"
#include "services/class_list.h"
#include "services/service_registry.h"

#include <exception>
#include <vector>

namespace kivo {

namespace {

// Items reach their barcodes through their item name; items without a name, and names without a
// barcode in use, drop out.
constexpr std::string_view kBarcodeSelect =
    "select I.ITEM_ID, B.BARCODE "
    "from ITEM I "
    "join ITEMNAMES N on N.ITEMNAME_ID = I.ITEMNAME_IDENT "
    "left join BARCODES B on B.ITEMNAME_IDENT = N.ITEMNAME_ID "
    "where I.ASSET_ACC = :ASSET_ACC and B.BARCODES_ID > 0";
// Appended only with the vendor filter; without it the query ignores vendors.
constexpr std::string_view kVendorCondition = " and N.VNDR_IDENT = :VNDR_IDENT";

}  // namespace

bool GetBarcodes(Twebdm& module, const http::Request& request, std::string& replyText) {
  // Runs outside the try, so whatever it throws reaches webdmorderinfoAction, which answers 500,
  // instead of becoming this service's failure reply. The parsed document is not kept.
  json::Object::Parse(replyText);
  const std::string assetAcc = request.Header("asset_acc");
  const std::string custom = request.Header("custom");
  // A missing or unparsable vndr_ident gives 0, which turns the vendor filter off.
  const std::int32_t vendor = ParseDecimalInt32(request.Header("vndr_ident")).value_or(0);

  try {
    std::vector<ClassListElement> classes;
    if (!custom.empty()) classes = ParseClassList(custom);
    // The KIVOX edition keeps no vendors on its item names.
    const bool vendorFilter = vendor > 0 && module.settings().kivoVersion != "KIVOX";

    std::string sql(kBarcodeSelect);
    // One condition sized to the class list, bound by BindClassList below; an empty or absent
    // custom header adds none.
    if (!classes.empty()) sql += ClassFilterCondition("I.ITEMCLASS", classes.size());
    if (vendorFilter) sql += kVendorCondition;

    db::Query& query = module.qrySQL;
    // The text is set before any parameter is bound, since the parameters are named in it.
    query.SetSql(sql);
    query.SetString("ASSET_ACC", assetAcc);
    BindClassList(query, classes);
    if (vendorFilter) query.SetInteger("VNDR_IDENT", vendor);
    query.Open();

    auto data = json::Array::New();
    data->Reserve(query.RecordCount());
    for (; !query.Eof(); query.Next()) {
      auto line = json::Object::New();
      line->SetInteger("item_id", query.AsInteger("ITEM_ID"));
      line->SetString("barcode", query.AsString("BARCODE"));
      data->AppendObject(std::move(line));
    }
    // Closing leaves the module's scratch query free for the next service that uses it.
    query.Close();

    auto reply = json::Object::New();
    reply->SetBoolean("success", true);
    reply->SetArray("data", std::move(data));
    replyText = reply->ToCompact();
    return true;
  } catch (const std::exception& error) {
    module.WriteConnectLog(std::string("Алдаа: ") + error.what());
    // The failure document replaces replyText without throwing, so webdmorderinfoAction answers it
    // with status 200.
    replyText = json::FailureDocument(error.what());
    return false;
  }
}

void RegisterBarcodeServices(ServiceRegistry& registry) {
  // Registered under the action name "barcodes", routed from /api/barcodes; the lambda captures
  // nothing, so it converts to ServiceFn, and it drops GetBarcodes's result.
  registry.services["barcodes"] = [](Twebdm& module, const http::Request& request, std::string& replyText) {
    GetBarcodes(module, request, replyText);
  };
}

}  // namespace kivo
