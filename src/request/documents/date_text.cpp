#include "request/documents/date_text.h"

#include "common/text.h"

namespace kivo::json {

namespace {

char* PutDigits(char* p, int value, int width) {
  if (value < 0) value = 0;
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return p + width;
}

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A cursor over the trimmed text that reads fixed-width digit groups and single characters.
struct Cursor {
  std::string_view s;
  std::size_t pos = 0;

  bool AtEnd() const { return pos == s.size(); }
  bool Take(char c) {
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  bool Digits(int width, int& value) {
    if (s.size() - pos < static_cast<std::size_t>(width)) return false;
    int v = 0;
    for (int i = 0; i < width; ++i) {
      const char c = s[pos + i];
      if (!IsDigit(c)) return false;
      v = v * 10 + (c - '0');
    }
    pos += width;
    value = v;
    return true;
  }
};

struct TimeParts {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  bool universal = false;
  int offsetMinutes = 0;  // east of Greenwich
};

// hh:mm:ss[Z][.f[f[f]][Z]][(+|-)hh:mm] up to the end of the text.
bool ReadTime(Cursor& c, TimeParts& t) {
  if (!c.Digits(2, t.hour) || !c.Take(':') || !c.Digits(2, t.minute) || !c.Take(':') || !c.Digits(2, t.second))
    return false;
  if (c.Take('Z')) t.universal = true;
  if (c.Take('.')) {
    int digits = 0, fraction = 0;
    while (digits < 3 && c.pos < c.s.size() && IsDigit(c.s[c.pos])) {
      fraction = fraction * 10 + (c.s[c.pos] - '0');
      ++c.pos;
      ++digits;
    }
    if (digits == 0) return false;
    for (int i = digits; i < 3; ++i) fraction *= 10;
    t.millisecond = fraction;
    if (c.Take('Z')) t.universal = true;
  }
  if (c.pos < c.s.size() && (c.s[c.pos] == '+' || c.s[c.pos] == '-')) {
    const bool west = c.s[c.pos] == '-';
    ++c.pos;
    int hours = 0, minutes = 0;
    if (!c.Digits(2, hours) || !c.Take(':') || !c.Digits(2, minutes)) return false;
    t.universal = true;
    t.offsetMinutes = (hours * 60 + minutes) * (west ? -1 : 1);
  }
  return c.AtEnd() && IsValidTime(t.hour, t.minute, t.second, t.millisecond);
}

// The local moment of a universal one given with its offset.
DateTime ToLocal(const DateTime& written, int offsetMinutes) {
  const std::int64_t universal = ToEpochMilliseconds(written) - std::int64_t{offsetMinutes} * 60000;
  return UniversalToLocal(FromEpochMilliseconds(universal));
}

}  // namespace

std::size_t FormatDateText(const DateTime& v, Kind kind, char* buffer) {
  char* p = buffer;
  if (kind != Kind::Time) {
    p = PutDigits(p, v.year, 4);
    *p++ = '-';
    p = PutDigits(p, v.month, 2);
    *p++ = '-';
    p = PutDigits(p, v.day, 2);
    if (kind == Kind::Date) return static_cast<std::size_t>(p - buffer);
    *p++ = 'T';
  }
  p = PutDigits(p, v.hour, 2);
  *p++ = ':';
  p = PutDigits(p, v.minute, 2);
  *p++ = ':';
  p = PutDigits(p, v.second, 2);
  *p++ = '.';
  p = PutDigits(p, v.millisecond, 3);
  return static_cast<std::size_t>(p - buffer);
}

std::string DateText(const DateTime& value, Kind kind) {
  char buffer[kMaxDateTextLength];
  return std::string(buffer, FormatDateText(value, kind, buffer));
}

bool RecognizeDate(std::string_view text, DateTime& value, Kind& kind) {
  // Bytes, not characters: a text outside these bounds in bytes but inside them in characters
  // holds non-ASCII characters and cannot match anyway.
  if (text.size() < 5 || text.size() > 25) return false;
  const std::string_view s = TrimControl(text);
  // The shortest match is hh:mm:ss; everything else is turned away by its first characters.
  if (s.size() < 8 || !IsDigit(s[0]) || !IsDigit(s[1])) return false;
  Cursor c{s};
  if (s[2] == ':') {
    TimeParts t;
    if (!ReadTime(c, t)) return false;
    DateTime result{1899, 12, 30, t.hour, t.minute, t.second, t.millisecond};
    if (t.universal) {
      // A time of day alone is converted with today's offset of the local zone.
      const DateTime today = LocalNow();
      const DateTime local = ToLocal(DateTime{today.year, today.month, today.day, t.hour, t.minute, t.second,
                                              t.millisecond},
                                     t.offsetMinutes);
      result = DateTime{1899, 12, 30, local.hour, local.minute, local.second, local.millisecond};
    }
    value = result;
    kind = Kind::Time;
    return true;
  }
  if (s.size() < 10 || s[4] != '-') return false;
  int year = 0, month = 0, day = 0;
  if (!c.Digits(4, year) || !c.Take('-') || !c.Digits(2, month) || !c.Take('-') || !c.Digits(2, day) ||
      !IsValidDate(year, month, day))
    return false;
  if (c.AtEnd()) {
    value = DateTime{year, month, day};
    kind = Kind::Date;
    return true;
  }
  TimeParts t;
  if (!c.Take('T') || !ReadTime(c, t)) return false;
  DateTime result{year, month, day, t.hour, t.minute, t.second, t.millisecond};
  if (t.universal) {
    result = ToLocal(result, t.offsetMinutes);
    // At either end of the calendar the local moment can fall outside the years 1 to 9999, which
    // the text form cannot hold: such a text stays a string.
    if (!IsValidDate(result.year, result.month, result.day)) return false;
  }
  value = result;
  kind = Kind::DateTime;
  return true;
}

}  // namespace kivo::json
