// One statement for several rows of parameters: an EXECUTE BLOCK that runs the statement once per
// row, so that a batch costs one round trip per block instead of one per row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "database/input_message.h"
#include "database/sql_parameters.h"

namespace kivo::db::detail {

// The declaration of a block input that takes what `parameter` takes, in dialect 1; empty when
// the type has no such declaration (64-bit integers, dialect-3 dates, blobs, unusual character
// sets).
std::string BlockParameterType(const ParameterInfo& parameter);

// "execute block (p0 <type> = ?, ...) as begin <statement>; ... end" running `statement` (its
// markers replaced by the block's inputs) for `rows` rows; the inputs of row r come at
// r * parameters.size(). Empty when a parameter type cannot be declared.
std::string ExecuteBlockSql(const ParsedSql& statement,
                            const std::vector<ParameterInfo>& parameters, std::size_t rows);

}  // namespace kivo::db::detail
