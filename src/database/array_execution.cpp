#include "database/array_execution.h"

#include <algorithm>

#include "common/text.h"

#include "database/connection_state.h"
#include "database/error.h"
#include "database/execute_block.h"
#include "database/prepared_statement.h"

namespace kivo::db {
namespace {

using detail::ConnectionState;
using detail::PreparedStatement;

// Rows per EXECUTE BLOCK on a server. Measured on Firebird 3 over loopback with the stock-take line
// insert: blocks of 200 store about 10 % more rows per second than blocks of 50; smaller ones give
// back the round trips they save. The embedded engine has no round trips to save and runs a
// prepared statement row by row at least as fast.
constexpr std::size_t kBlockRows = 200;
// Inputs of one block at most, for statements with many parameters.
constexpr std::size_t kBlockInputs = 1600;

// The block for `rows` rows of `statement`, prepared on first use; null when the statement cannot
// run as a block.
PreparedStatement* BlockFor(ConnectionState& state, PreparedStatement& statement,
                            std::size_t rows) {
  auto& blocks = statement.Blocks();
  if (auto found = blocks.find(rows); found != blocks.end()) return found->second.get();
  std::string sql = detail::ExecuteBlockSql(statement.Parsed(), statement.Parameters(), rows);
  if (sql.empty()) {
    statement.blocksUnsupported = true;
    return nullptr;
  }
  try {
    auto block = std::make_unique<PreparedStatement>(state, sql, false);
    PreparedStatement* result = block.get();
    blocks.emplace(rows, std::move(block));
    return result;
  } catch (const Firebird::FbException& e) {
    // A block the engine will not take is tried again with half the rows, and a statement that
    // it will not take inside a block at all runs row by row; a broken connection is neither.
    if (detail::IsConnectionLost(e.getStatus())) throw;
    if (rows > 2) {
      statement.blockRowsLimit = std::min(statement.blockRowsLimit, rows / 2);
    } else {
      statement.blocksUnsupported = true;
    }
    return nullptr;
  }
}

}  // namespace

ArrayExecution::ArrayExecution(Connection& connection, std::string_view sql)
    : connection_(connection), sql_(sql), parsed_(ParseSqlParameters(sql)) {}

void ArrayExecution::AddRow(std::initializer_list<NamedValue> row) { Add(row); }

void ArrayExecution::AddRow(const std::vector<NamedValue>& row) { Add(row); }

template <class Range>
void ArrayExecution::Add(const Range& row) {
  if (rows_ >= kMaxRows)
    throw Error("An array execution holds at most " + std::to_string(kMaxRows) + " rows");
  const std::size_t width = parsed_.names.size();
  const std::size_t first = values_.size();
  values_.resize(first + width);
  std::size_t argument = 0;
  try {
    for (const auto& [name, value] : row) {
      // Callers name the values in the same order row after row: try last row's answer first.
      if (argument >= order_.size()) order_.push_back(width);
      std::size_t& index = order_[argument++];
      if (index >= width || !EqualsIgnoreAsciiCase(parsed_.names[index], name)) {
        index = parsed_.Find(name);
        if (index == width) throw Error("Parameter '" + std::string(name) + "' not found");
      }
      values_[first + index] = value;
    }
  } catch (...) {
    values_.resize(first);
    throw;
  }
  ++rows_;
}

void ArrayExecution::Execute() {
  if (rows_ == 0) return;
  // The batch is emptied whatever happens; its memory is kept for the next one.
  std::vector<Value> values;
  values.swap(values_);
  values_.reserve(values.capacity());
  std::size_t rows = rows_;
  rows_ = 0;

  const std::size_t width = parsed_.names.size();
  const std::vector<std::size_t>& positions = parsed_.positions;
  std::vector<const Value*> inputs;
  // Adds the inputs of `count` rows from `first`, in marker order.
  auto collect = [&](std::size_t first, std::size_t count) {
    inputs.clear();
    for (std::size_t row = first; row < first + count; ++row) {
      for (std::size_t position : positions) inputs.push_back(&values[row * width + position]);
    }
  };

  ConnectionState& state = connection_.State();
  state.Run([&] {
    PreparedStatement& statement = state.Statement(sql_);
    std::size_t perBlock = 0;
    if (state.IsRemote() && statement.IsDataChange() && !statement.Layout() &&
        !statement.blocksUnsupported && !positions.empty()) {
      perBlock = std::min({kBlockRows, kBlockInputs / positions.size(), statement.blockRowsLimit});
    }
    state.Write([&](Firebird::ITransaction* transaction) {
      std::size_t row = 0;
      // Full blocks, then the rest in halving blocks, so that a few block sizes serve any count.
      std::size_t size = perBlock;
      while (size >= 2 && row < rows) {
        while (rows - row >= size) {
          PreparedStatement* block = BlockFor(state, statement, size);
          if (!block) break;
          collect(row, size);
          block->Execute(transaction, inputs);
          row += size;
        }
        if (statement.blocksUnsupported) break;
        size = size == perBlock ? 32 : size / 2;
        while (size >= perBlock && size >= 2) size /= 2;
      }
      for (; row < rows; ++row) {
        collect(row, 1);
        statement.Execute(transaction, inputs);
      }
    });
  });
}

}  // namespace kivo::db
