// Firebird's date and time encodings: days since 1858-11-17 and ten-thousandths of a second.
#pragma once

#include "common/date_time.h"
#include "database/firebird_api.h"

namespace kivo::db::detail {

// The engine's day zero as a count on the shared civil calendar, so 1858-11-17 encodes as 0 and
// 1858-11-18 as 1.
inline std::int64_t FirebirdDayZero() { return DaysFromCivil(1858, 11, 17); }

inline ISC_DATE EncodeDate(const DateTime& value) {
  return static_cast<ISC_DATE>(DaysFromCivil(value.year, value.month, value.day) - FirebirdDayZero());
}

inline ISC_TIME EncodeTime(const DateTime& value) {
  // Milliseconds become ten-thousandths when multiplied by 10: 12:34:56.789 gives 45296 * 10000 +
  // 7890 = 452967890.
  return static_cast<ISC_TIME>(((value.hour * 60 + value.minute) * 60 + value.second) * 10000 +
                               value.millisecond * 10);
}

inline void DecodeDate(ISC_DATE date, DateTime& value) {
  CivilFromDays(date + FirebirdDayZero(), value.year, value.month, value.day);
}

inline void DecodeTime(ISC_TIME time, DateTime& value) {
  // Reverses EncodeTime: 452967890 gives 789 ms and 45296 seconds, hence 56 s, 34 min and 12 h;
  // the last ten-thousandth digit is dropped.
  value.millisecond = static_cast<int>(time / 10 % 1000);
  unsigned seconds = time / 10000;
  value.second = static_cast<int>(seconds % 60);
  value.minute = static_cast<int>(seconds / 60 % 60);
  value.hour = static_cast<int>(seconds / 3600);
}

}  // namespace kivo::db::detail
