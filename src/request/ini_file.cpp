/*
 * Reads and edits INI text in its own encoding: UTF-16 content is turned into code units, and the
 * same templated code works on char or char16_t text. SplitLines gives each line as positions into
 * the text. Parse turns those lines into merged sections and first-wins entries in UTF-8, while
 * SetValue uses them to splice one value or one new line into a copy of the original, so every
 * other byte survives. WriteIniString reads the file, edits it through SetIniString and replaces
 * it as a whole.
 */
#include "request/ini_file.h"

#include "common/text.h"
#include "request/files.h"

#include <optional>
#include <stdexcept>

namespace kivo {

namespace {

enum class Encoding { kUtf8, kUtf16LittleEndian, kUtf16BigEndian };

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

// The encoding of the content and the length of its byte-order mark.
std::pair<Encoding, std::size_t> DetectEncoding(std::string_view bytes) {
  // The three marks share no prefix, so the order of the tests cannot change the result; no mark
  // means UTF-8 with nothing to skip.
  if (bytes.starts_with(kUtf16LittleEndianMark)) return {Encoding::kUtf16LittleEndian, 2};
  if (bytes.starts_with(kUtf16BigEndianMark)) return {Encoding::kUtf16BigEndian, 2};
  if (bytes.starts_with(kUtf8Mark)) return {Encoding::kUtf8, 3};
  return {Encoding::kUtf8, 0};
}

// UTF-16 code units of the bytes; an odd last byte is left out.
std::u16string ToUnits(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    // E.g. the bytes 41 00 give 0x0041 little-endian and 0x4100 big-endian.
    units.push_back(static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first)));
  }
  return units;
}

// The inverse of ToUnits: each unit becomes two bytes in the chosen order.
std::string ToBytes(std::u16string_view units, bool bigEndian) {
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (const char16_t unit : units) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
  }
  return bytes;
}

// These overloads let code templated on the character type get a UTF-8 name from either width.
std::string ToUtf8(std::string_view text) { return std::string(text); }
std::string ToUtf8(std::u16string_view text) { return Utf16ToUtf8(text); }

template <class Char>
std::basic_string<Char> FromUtf8(std::string_view text) {
  if constexpr (std::is_same_v<Char, char16_t>) {
    return Utf8ToUtf16(text);
  } else {
    return std::string(text);
  }
}

template <class Char>
constexpr bool IsBlank(Char c) {
  // Only space and tab are blanks; other white space stays part of a name or value.
  return c == Char(' ') || c == Char('\t');
}

template <class Char>
std::basic_string_view<Char> TrimBlanks(std::basic_string_view<Char> text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// One line of an INI file, as positions in the file's text.
template <class Char>
struct IniLine {
  enum class Kind { kOther, kSection, kEntry };
  Kind kind = Kind::kOther;
  std::size_t end = 0;   // end of the content, before the line break
  std::size_t next = 0;  // start of the next line
  bool blank = true;     // nothing but blanks
  std::basic_string_view<Char> name;  // section name or key, without surrounding blanks
  std::size_t valueBegin = 0;         // the value as written: after "=" and the blanks that follow,
  std::size_t valueEnd = 0;           // up to the trailing blanks of the line
};

template <class Char>
std::vector<IniLine<Char>> SplitLines(std::basic_string_view<Char> text) {
  using Line = IniLine<Char>;
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    Line line;
    const std::size_t feed = text.find(Char('\n'), begin);
    // next passes the line feed and end stops before it; the last line may have none.
    line.next = feed == text.npos ? text.size() : feed + 1;
    line.end = feed == text.npos ? text.size() : feed;
    // One CR before the line feed belongs to the line break, not the content.
    if (line.end > begin && text[line.end - 1] == Char('\r')) --line.end;

    std::size_t first = begin;
    while (first < line.end && IsBlank(text[first])) ++first;
    line.blank = first == line.end;
    const std::basic_string_view<Char> content = text.substr(first, line.end - first);
    // A section line need not close, and text after "]" is dropped: "[ Main ]x" and "[Main" both
    // name Main.
    if (!content.empty() && content.front() == Char('[')) {
      const std::size_t close = content.find(Char(']'));
      line.kind = Line::Kind::kSection;
      line.name = TrimBlanks(content.substr(1, close == content.npos ? content.npos : close - 1));
    } else if (!content.empty() && content.front() != Char(';')) {
      // A line starting with ";" never reaches here; a line without "=" or with only blanks before
      // it stays kOther.
      const std::size_t equals = content.find(Char('='));
      if (equals != content.npos && !TrimBlanks(content.substr(0, equals)).empty()) {
        line.kind = Line::Kind::kEntry;
        line.name = TrimBlanks(content.substr(0, equals));
        // Worked case, "  key = 'a b' " then CR LF: first is 2 and "=" is at 4 in content, so
        // valueBegin is 7, then 8 after the blank; end is 14 and valueEnd 13, giving "'a b'".
        line.valueBegin = first + equals + 1;
        while (line.valueBegin < line.end && IsBlank(text[line.valueBegin])) ++line.valueBegin;
        line.valueEnd = line.end;
        while (line.valueEnd > line.valueBegin && IsBlank(text[line.valueEnd - 1])) --line.valueEnd;
      }
    }
    lines.push_back(line);
    begin = line.next;
  }
  return lines;
}

template <class Char>
std::basic_string_view<Char> RemoveEnclosingQuotes(std::basic_string_view<Char> value) {
  // Both ends must be the same quote and two distinct characters, so a lone quote stays and "''"
  // becomes empty.
  if (value.size() >= 2 && value.front() == value.back() &&
      (value.front() == Char('"') || value.front() == Char('\''))) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::string CutToMaxLength(std::string text) {
  std::size_t pos = 0;
  // Counts characters rather than bytes: each DecodeUtf8 call moves pos on, and the text is cut
  // where the 2047th step ends.
  for (std::size_t characters = 0; pos < text.size() && characters < kMaxIniValueLength; ++characters) {
    DecodeUtf8(text, pos);
  }
  text.resize(pos);
  return text;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

template <class Char>
std::basic_string<Char> LineBreakOf(std::basic_string_view<Char> text) {
  const Char crlf[] = {Char('\r'), Char('\n')};
  // CR LF wins if any line uses it, then LF; text with no line break, empty text included, gets CR
  // LF.
  if (text.find(std::basic_string_view<Char>(crlf, 2)) != text.npos) return {crlf, 2};
  if (text.find(Char('\n')) != text.npos) return {Char('\n')};
  return {crlf, 2};
}

template <class Char>
std::basic_string<Char> SetValue(std::basic_string_view<Char> text, std::string_view section, std::string_view key,
                                 std::string_view value) {
  using Line = IniLine<Char>;
  const std::vector<Line> lines = SplitLines(text);
  std::basic_string<Char> result(text);

  // Matching covers every section of the name, as Parse merges them, so the first entry found is
  // the one reading returns; new entries go only into the first such section.
  bool inMatchingSection = false;
  bool inFirstMatchingSection = false;
  bool sectionSeen = false;
  const Line* insertAfter = nullptr;  // the last line of the first matching section that is not blank
  for (const Line& line : lines) {
    if (line.kind == Line::Kind::kSection) {
      inMatchingSection = EqualsIgnoreAsciiCase(ToUtf8(line.name), section);
      inFirstMatchingSection = inMatchingSection && !sectionSeen;
      if (inFirstMatchingSection) {
        sectionSeen = true;
        insertAfter = &line;
      }
      continue;
    }
    // Replaces from the value's start to the line's end, trailing blanks and quotes included,
    // keeping the key, "=", blanks before the value and the line break.
    if (inMatchingSection && line.kind == Line::Kind::kEntry && EqualsIgnoreAsciiCase(ToUtf8(line.name), key)) {
      result.replace(line.valueBegin, line.end - line.valueBegin, FromUtf8<Char>(value));
      return result;
    }
    // Comments and other non-blank lines also move the point, so a new entry lands after them but
    // before trailing blank lines.
    if (inFirstMatchingSection && !line.blank) insertAfter = &line;
  }

  const std::basic_string<Char> lineBreak = LineBreakOf(text);
  const std::basic_string<Char> entry = FromUtf8<Char>(key) + Char('=') + FromUtf8<Char>(value) + lineBreak;
  // What the file's last line needs before anything is added after it: nothing when it ends with a
  // line feed, only the line feed when it ends with a bare CR (a second line break would leave that
  // CR in the line's value), else a whole line break.
  std::basic_string<Char> lastLineEnd;
  if (!text.empty() && text.back() == Char('\r')) lastLineEnd = Char('\n');
  else if (!text.empty() && text.back() != Char('\n')) lastLineEnd = lineBreak;
  if (insertAfter != nullptr) {
    // Only an insertion at the very end of the text can follow a line without its line break.
    const bool isLastLine = insertAfter->next == text.size();
    result.insert(insertAfter->next, isLastLine ? lastLineEnd + entry : entry);
  } else {
    // E.g. empty text with section S, key k and value v becomes "[S]" CR LF "k=v" CR LF.
    result += lastLineEnd + Char('[') + FromUtf8<Char>(section) + Char(']') + lineBreak + entry;
  }
  return result;
}

}  // namespace

IniFile IniFile::Load(const std::filesystem::path& path) {
  const std::optional<std::string> content = ReadWholeFile(path);
  // A missing file gives no sections, so every read returns its default.
  return content ? Parse(*content) : IniFile();
}

IniFile IniFile::Parse(std::string_view bytes) {
  IniFile file;
  // Generic over std::string_view and std::u16string_view, so one body reads both encodings;
  // SplitLines positions index the same text it was given.
  const auto collect = [&file](auto text) {
    using Char = typename decltype(text)::value_type;
    using Line = IniLine<Char>;
    // Stays empty until the first section line, so entries above it are skipped.
    std::optional<std::size_t> current;  // index of the section being read
    for (const Line& line : SplitLines(text)) {
      if (line.kind == Line::Kind::kSection) {
        const std::string name = ToValidUtf8(ToUtf8(line.name));
        current.reset();
        // A case-insensitive search for an earlier section of the name, so a repeated section adds
        // to the first.
        for (std::size_t i = 0; i < file.sections_.size() && !current; ++i) {
          if (EqualsIgnoreAsciiCase(file.sections_[i].name, name)) current = i;
        }
        if (!current) {
          current = file.sections_.size();
          file.sections_.push_back(Section{name, {}});
        }
      } else if (line.kind == Line::Kind::kEntry && current) {
        std::vector<Entry>& entries = file.sections_[*current].entries;
        const std::string key = ToValidUtf8(ToUtf8(line.name));
        bool known = false;
        // The first entry of a key in the merged section wins; later ones are skipped.
        for (const Entry& entry : entries) known = known || EqualsIgnoreAsciiCase(entry.key, key);
        if (known) continue;
        const auto raw = text.substr(line.valueBegin, line.valueEnd - line.valueBegin);
        // Quotes come off first, then the value becomes UTF-8 with invalid sequences replaced,
        // then it is cut at 2047 characters.
        entries.push_back({key, CutToMaxLength(ToValidUtf8(ToUtf8(RemoveEnclosingQuotes(raw))))});
      }
    }
  };

  const auto [encoding, markLength] = DetectEncoding(bytes);
  bytes.remove_prefix(markLength);
  if (encoding == Encoding::kUtf8) {
    collect(bytes);
  } else {
    const std::u16string units = ToUnits(bytes, encoding == Encoding::kUtf16BigEndian);
    collect(std::u16string_view(units));
  }
  return file;
}

const IniFile::Entry* IniFile::Find(std::string_view section, std::string_view key) const {
  for (const Section& candidate : sections_) {
    // Parse merged same-named sections, so the first match is the only one and a missing key there
    // ends the search.
    if (!EqualsIgnoreAsciiCase(candidate.name, section)) continue;
    for (const Entry& entry : candidate.entries) {
      if (EqualsIgnoreAsciiCase(entry.key, key)) return &entry;
    }
    return nullptr;
  }
  return nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  const Entry* entry = Find(section, key);
  // The default passes the same 2047-character cut as stored values.
  return entry != nullptr ? entry->value : CutToMaxLength(std::string(defaultValue));
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const { return Find(section, key) != nullptr; }

std::string SetIniString(std::string_view bytes, std::string_view section, std::string_view key,
                         std::string_view value) {
  // A line break would end the line early, and the rest would be read as another line.
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
    throw std::invalid_argument("An INI section, key or value cannot hold a line break");
  }
  const auto [encoding, markLength] = DetectEncoding(bytes);
  // The mark bytes are copied as they were and kept out of the edit.
  std::string result(bytes.substr(0, markLength));
  bytes.remove_prefix(markLength);
  if (encoding == Encoding::kUtf8) return result + SetValue(bytes, section, key, value);

  const bool bigEndian = encoding == Encoding::kUtf16BigEndian;
  const std::u16string units = ToUnits(bytes, bigEndian);
  result += ToBytes(SetValue(std::u16string_view(units), section, key, value), bigEndian);
  if (bytes.size() % 2 != 0) result += bytes.back();  // a stray last byte stays where it was
  return result;
}

void WriteIniString(const std::filesystem::path& path, std::string_view section, std::string_view key,
                    std::string_view value) {
  const std::optional<std::string> content = ReadWholeFile(path);
  // A missing file edits as empty text, so it becomes UTF-8 without a mark, holding only the new
  // section and entry.
  ReplaceFileContent(path, SetIniString(content.value_or(std::string()), section, key, value));
}

}  // namespace kivo
