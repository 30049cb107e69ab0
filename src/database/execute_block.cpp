/*
 * Builds the text of an EXECUTE BLOCK that repeats one statement for several rows of parameters.
 * Each prepared parameter is mapped to a dialect-1 type declaration, and one block input is
 * declared per parameter per row. Each marker in the statement text is then replaced by the name
 * of its input. A single parameter without a declaration makes the whole result empty.
 */
#include "database/execute_block.h"

#include "database/firebird_api.h"

namespace kivo::db::detail {
namespace {

// Character sets by id, with their largest character in bytes.
struct Charset {
  unsigned id;
  const char* name;
  // The parameter's byte length is divided by this to give a CHAR or VARCHAR length in characters.
  unsigned bytesPerCharacter;
};
constexpr Charset kCharsets[] = {
    {0, "NONE", 1}, {1, "OCTETS", 1}, {2, "ASCII", 1}, {3, "UNICODE_FSS", 3}, {4, "UTF8", 4},
};

std::string TextType(const char* kind, const ParameterInfo& parameter) {
  for (const Charset& charset : kCharsets) {
    if (charset.id != parameter.charset) continue;
    // A UTF8 parameter of 40 bytes becomes VARCHAR(10) CHARACTER SET UTF8; a length under one
    // character is raised to 1.
    unsigned characters = parameter.length / charset.bytesPerCharacter;
    if (characters == 0) characters = 1;
    return std::string(kind) + "(" + std::to_string(characters) + ") CHARACTER SET " +
           charset.name;
  }
  // A character set id missing from the table gives an empty declaration, which makes
  // ExecuteBlockSql return empty.
  return {};
}

std::string Numeric(int precision, int scale) {
  // The engine gives scale as a negative number, so Numeric(9, -2) yields NUMERIC(9,2).
  return "NUMERIC(" + std::to_string(precision) + "," + std::to_string(-scale) + ")";
}

}  // namespace

std::string BlockParameterType(const ParameterInfo& parameter) {
  switch (parameter.type) {
    case SQL_SHORT: return parameter.scale < 0 ? Numeric(4, parameter.scale) : "SMALLINT";
    case SQL_LONG: return parameter.scale < 0 ? Numeric(9, parameter.scale) : "INTEGER";
    case SQL_FLOAT: return "FLOAT";
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return "DOUBLE PRECISION";
    case SQL_TEXT: return TextType("CHAR", parameter);
    case SQL_VARYING: return TextType("VARCHAR", parameter);
    case SQL_TIMESTAMP: return "TIMESTAMP";
    case SQL_BOOLEAN: return "BOOLEAN";
    default: return {};
  }
}

std::string ExecuteBlockSql(const ParsedSql& statement,
                            const std::vector<ParameterInfo>& parameters, std::size_t rows) {
  std::vector<std::string> types;
  for (const ParameterInfo& parameter : parameters) {
    types.push_back(BlockParameterType(parameter));
    if (types.back().empty()) return {};
  }
  std::string sql = "execute block (";
  for (std::size_t row = 0, input = 0; row < rows; ++row) {
    for (const std::string& type : types) {
      if (input > 0) sql += ", ";
      sql += "p" + std::to_string(input++) + " " + type + " = ?";
    }
  }
  sql += ")\nas\nbegin\n";
  const std::string& text = statement.text;
  for (std::size_t row = 0; row < rows; ++row) {
    std::size_t from = 0;
    for (std::size_t marker = 0; marker < statement.offsets.size(); ++marker) {
      std::size_t at = statement.offsets[marker];
      sql.append(text, from, at - from);
      // With two parameters, the first marker of row 1 becomes :p2; from = at + 1 then skips the
      // marker character itself.
      sql += ":p" + std::to_string(row * parameters.size() + marker);
      from = at + 1;
    }
    sql.append(text, from, std::string::npos);
    // On a line of its own, so that a trailing -- comment cannot swallow it.
    sql += "\n;\n";
  }
  sql += "end";
  return sql;
}

}  // namespace kivo::db::detail
