// A call of an executable stored procedure, such as the id procedures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "database/connection.h"
#include "database/value.h"

namespace kivo::db {

namespace detail {
class RowLayout;
}

class StoredProc {
 public:
  explicit StoredProc(Connection& connection);
  ~StoredProc();
  StoredProc(const StoredProc&) = delete;
  StoredProc& operator=(const StoredProc&) = delete;

  // The procedure to call: a plain name of letters, digits, "_" and "$", else Error.
  void SetProcedureName(std::string_view name);
  const std::string& ProcedureName() const { return name_; }

  // Runs "execute procedure NAME" and keeps its outputs; committed at once unless a
  // TransactionScope is active.
  void Execute();

  // Output parameter `index` of the last execution; a null, or a missing output, reads as 0.
  std::int64_t ParamAsInteger(std::size_t index) const;
  // The first output as an integer: the new id of an id procedure.
  std::int64_t Param0() const { return ParamAsInteger(0); }
  Value ParamValue(std::size_t index) const;

 private:
  Connection& connection_;
  std::string name_;
  std::string sql_;
  std::shared_ptr<const detail::RowLayout> layout_;
  std::vector<unsigned char> outputs_;
};

}  // namespace kivo::db
