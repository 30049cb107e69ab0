// Services: reference lists.
#include "services/reference_lists.h"

#include <stdexcept>

#include "common/text.h"
#include "database/query.h"
#include "request/documents/documents.h"
#include "services/service_registry.h"

namespace kivo {

namespace {

// Every column is selected, but only itemclass_id and name are read.
constexpr std::string_view kItemClassSql = "select * from itemclass order by name";
constexpr std::string_view kAccountSql = "select accno,description from account";
constexpr std::string_view kVendorSql =
    "select code,description,ttd,register,cust_id from customer where isFrieght='yes' order by description";

// Every row of the open query as an object of `members` members, each filled by `fill`.
template <class Fill>
json::ArrayPtr RowObjects(db::Query& query, std::size_t members, Fill fill) {
  // Reserving by RecordCount only avoids regrowth; the loop, not the count, decides how many rows
  // are appended.
  auto data = json::Array::New();
  data->Reserve(query.RecordCount());
  for (query.First(); !query.Eof(); query.Next()) {
    auto row = json::Object::New();
    row->Reserve(members);
    fill(*row);
    data->AppendObject(std::move(row));
  }
  return data;
}

std::string ListDocument(json::ArrayPtr data) {
  auto reply = json::Object::New();
  reply->SetBoolean("success", true);
  reply->SetArray("data", std::move(data));
  return reply->ToCompact();
}

// The element without its enclosing quotes, a doubled quote inside read as one; false when the
// quotes do not enclose the element in that way.
bool Unquote(std::string_view element, std::string& value) {
  // Example: 'a''b' gives a'b, and '' gives an empty value. 'a'b' fails because its inner quote is
  // not doubled.
  if (element.size() < 2 || element.front() != '\'' || element.back() != '\'') return false;
  const std::string_view inner = element.substr(1, element.size() - 2);
  value.clear();
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] == '\'') {
      // A quote must be followed by a second one; a lone quote, even as the last inner character,
      // fails.
      if (i + 1 >= inner.size() || inner[i + 1] != '\'') return false;
      ++i;
    }
    value.push_back(inner[i]);
  }
  return true;
}

// "select ... where account_type in (:type1,:type2,...)" with one placeholder per element; the
// placeholders are named by their number, never by anything the client sent.
std::string AccountStatement(std::size_t typeCount) {
  std::string sql(kAccountSql);
  // With no types, the plain statement selects every account. Example: 2 types append " where
  // account_type in (:type1,:type2)".
  if (typeCount == 0) return sql;
  sql += " where account_type in (";
  for (std::size_t i = 0; i < typeCount; ++i) {
    if (i > 0) sql += ',';
    sql += ":type" + std::to_string(i + 1);
  }
  sql += ')';
  return sql;
}

}  // namespace

std::vector<std::string> SplitAccountTypes(std::string_view list) {
  std::vector<std::string> types;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    // For the last element, npos takes the rest of the list; otherwise the length is the distance
    // to the comma.
    const std::string_view element =
        TrimControl(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    // This covers a trailing comma and an element made only of control characters.
    if (element.empty())
      throw std::invalid_argument("The account_type list \"" + std::string(list) + "\" has an empty element");
    std::string value;
    // An element with no quote is taken as it is. One with a quote anywhere must be fully
    // enclosed, so A'B throws.
    if (element.find('\'') == std::string_view::npos) {
      value = std::string(element);
    } else if (!Unquote(element, value)) {
      throw std::invalid_argument("The account_type list \"" + std::string(list) + "\" has unbalanced quotes in " +
                                  std::string(element));
    }
    types.push_back(std::move(value));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return types;
}

void GetItemClasses(Twebdm& module, std::string& replyText) {
  // The module's shared query is reused; SetSql replaces whatever statement it held before.
  db::Query& qrySQL = module.qrySQL;
  try {
    qrySQL.Close();
    qrySQL.SetSql(kItemClassSql);
    qrySQL.Open();
    replyText = ListDocument(RowObjects(qrySQL, 2, [&](json::Object& row) {
      row.SetInteger("itemclass_id", qrySQL.AsInteger("itemclass_id"));
      row.SetString("name", qrySQL.AsString("name"));
    }));
  } catch (const std::exception& error) {
    replyText = json::FailureDocument(error.what());
  }
}

void GetAccounts(Twebdm& module, const http::Request& request, std::string& replyText) {
  // The body is not used, but one that is not JSON is refused like everywhere else.
  json::Object::Parse(replyText);
  const std::string accountTypes = request.Header("account_type");

  db::Query& qrySQL = module.qrySQL;
  try {
    std::vector<std::string> types;
    // An empty header skips splitting, which leaves zero types and selects all accounts.
    if (!accountTypes.empty()) types = SplitAccountTypes(accountTypes);
    qrySQL.Close();
    qrySQL.SetSql(AccountStatement(types.size()));
    // The names type1, type2 and so on must match the placeholders AccountStatement numbered from
    // 1.
    for (std::size_t i = 0; i < types.size(); ++i) qrySQL.SetString("type" + std::to_string(i + 1), std::move(types[i]));
    qrySQL.Open();
    replyText = ListDocument(RowObjects(qrySQL, 3, [&](json::Object& row) {
      // Each value is read once and used twice: untrimmed in its own member, trimmed inside
      // `name`.
      const std::string accno = qrySQL.AsString("accno");
      const std::string description = qrySQL.AsString("description");
      row.SetString("accno", accno);
      row.SetString("description", description);
      row.SetString("name", std::string(TrimControl(accno)) + ", " + std::string(TrimControl(description)));
    }));
  } catch (const std::exception& error) {
    replyText = json::FailureDocument(error.what());
  }
}

void GetVendors(Twebdm& module, const http::Request&, std::string& replyText) {
  db::Query& qrySQL = module.qrySQL;
  try {
    qrySQL.Close();
    qrySQL.SetSql(kVendorSql);
    qrySQL.Open();
    replyText = ListDocument(RowObjects(qrySQL, 5, [&](json::Object& row) {
      row.SetString("code", qrySQL.AsString("code"));
      row.SetString("description", qrySQL.AsString("description"));
      row.SetString("ttd", qrySQL.AsString("ttd"));
      row.SetString("register", qrySQL.AsString("register"));
      row.SetInteger("cust_id", qrySQL.AsInteger("cust_id"));
    }));
  } catch (const std::exception& error) {
    // Of the three lists, only the vendor list logs its failure.
    module.WriteConnectLog("Алдаа: " + std::string(error.what()));
    replyText = json::FailureDocument(error.what());
  }
}

void RegisterReferenceListServices(ServiceRegistry& registry) {
  // This adapter drops the request, because GetItemClasses takes none.
  registry.services["itemclass"] = [](Twebdm& module, const http::Request&, std::string& replyText) {
    GetItemClasses(module, replyText);
  };
  registry.services["accounts"] = &GetAccounts;
  registry.services["vendors"] = &GetVendors;
}

}  // namespace kivo
