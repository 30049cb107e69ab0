/*
 * Splits scripts written for isql into statements the engine can run, and runs them one at a time.
 * SplitSqlScript scans the text once and skips quoted literals and comments, so a terminator
 * inside them does not end a statement. Each piece goes to a local finish step: Body strips the
 * leading comments, LeadingWords reads the first words, SET TERM switches the terminator, and
 * IsIsqlOnly decides whether the piece is dropped. RunSqlScript then passes the kept statements,
 * in script order, to the connection state's Run wrapper.
 */
#include "database/script_runner.h"


#include "common/text.h"
#include "database/connection_state.h"

namespace kivo::db {
namespace {

// Every byte up to and including the space counts as blank, so tabs and line breaks separate
// words. Bytes of UTF-8 sequences lie above the space and never count as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// The statement without the blanks and comments before its first word.
std::string_view Body(std::string_view statement) {
  std::size_t pos = 0;
  while (pos < statement.size()) {
    if (IsBlank(statement[pos])) {
      ++pos;
    } else if (statement.compare(pos, 2, "--") == 0) {
      std::size_t end = statement.find('\n', pos);
      // A line comment with no line break after it runs to the end of the statement, which leaves
      // an empty body.
      pos = end == std::string_view::npos ? statement.size() : end + 1;
    } else if (statement.compare(pos, 2, "/*") == 0) {
      std::size_t end = statement.find("*/", pos + 2);
      pos = end == std::string_view::npos ? statement.size() : end + 2;
    } else {
      break;
    }
  }
  return TrimControl(statement.substr(pos));
}

// The body's words, upper-cased, up to `count` of them.
std::vector<std::string> LeadingWords(std::string_view body, std::size_t count) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (words.size() < count && pos < body.size()) {
    while (pos < body.size() && IsBlank(body[pos])) ++pos;
    std::size_t start = pos;
    while (pos < body.size() && !IsBlank(body[pos])) ++pos;
    // Only non-empty runs are kept, so trailing blanks end the loop without adding an empty word.
    if (pos > start) words.push_back(ToUpperAscii(body.substr(start, pos - start)));
  }
  return words;
}

bool IsIsqlOnly(std::string_view body) {
  std::vector<std::string> words = LeadingWords(body, 3);
  // A body with no words, made only of blanks and comments, counts as isql-only, so the splitter
  // drops it.
  if (words.empty()) return true;
  // COMMIT alone and COMMIT WORK are dropped. COMMIT followed by any other word, such as COMMIT
  // RETAIN, is kept for the engine.
  if (words[0] == "COMMIT") return words.size() == 1 || (words.size() == 2 && words[1] == "WORK");
  if (words[0] != "SET" || words.size() < 2) return false;
  // Only the second word is compared, so SET SQL DIALECT 3 and SET NAMES UTF8 both match. Other
  // SET statements, such as SET GENERATOR, go to the engine.
  static const char* const kIsqlSettings[] = {"SQL",      "NAMES", "AUTODDL", "ECHO",
                                              "BAIL",     "LIST",  "WARNINGS", "STATS",
                                              "HEADING",  "COUNT", "PLAN",    "TIME"};
  for (const char* setting : kIsqlSettings) {
    if (words[1] == setting) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> SplitSqlScript(std::string_view script) {
  std::vector<std::string> statements;
  std::string terminator = ";";
  std::size_t start = 0;
  std::size_t pos = 0;
  // finish reads `terminator` by reference, so a SET TERM changes how the rest of the script is
  // split.
  auto finish = [&](std::size_t end) {
    std::string_view body = Body(script.substr(start, end - start));
    std::vector<std::string> words = LeadingWords(body, 3);
    // SET TERM is consumed here and never sent. After "SET TERM ^ ;" the following statements end
    // at ^, until "SET TERM ; ^", which itself ends at ^, switches back.
    if (words.size() == 3 && words[0] == "SET" && words[1] == "TERM") {
      terminator = words[2];
    } else if (!IsIsqlOnly(body)) {
      statements.emplace_back(body);
    }
  };
  while (pos < script.size()) {
    char c = script[pos];
    // A literal runs to the next matching quote. When none follows, pos goes one past the end, and
    // the loop stops.
    if (c == '\'' || c == '"') {
      std::size_t end = pos + 1;
      while (end < script.size() && script[end] != c) ++end;
      pos = end + 1;  // a doubled quote is two literals back to back: same result
    } else if (script.compare(pos, 2, "--") == 0) {
      std::size_t end = script.find('\n', pos);
      pos = end == std::string_view::npos ? script.size() : end + 1;
    } else if (script.compare(pos, 2, "/*") == 0) {
      std::size_t end = script.find("*/", pos + 2);
      pos = end == std::string_view::npos ? script.size() : end + 2;
    } else if (script.compare(pos, terminator.size(), terminator) == 0) {
      finish(pos);
      pos += terminator.size();
      start = pos;
    } else {
      ++pos;
    }
  }
  // Text after the last terminator still becomes a statement, unless it is blank, comments only or
  // isql-only.
  if (start < script.size()) finish(script.size());
  return statements;
}

void RunSqlScript(Connection& connection, std::string_view script) {
  auto& state = connection.State();
  for (const std::string& statement : SplitSqlScript(script)) {
    // An exception from one statement ends the loop, so no later statement of the script is run.
    state.Run([&] { state.ExecuteImmediate(statement); });
  }
}

}  // namespace kivo::db
