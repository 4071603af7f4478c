// The system-neutral part of finding answer files: session names and times.
#include "app/answer_directory.h"

#include <cstdio>

namespace vorla {

namespace {

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t y, int m, int d) {
  // Counting the year from March puts any leap day at the year's end, so January and February
  // belong to the year before; era counts whole 400-year cycles of 146097 days, and the
  // subtraction of 399 makes the division round down for years before 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int64_t year;
  int month;
  int day;
};

// The inverse of days_from_civil, with the same March-based year: month 1 or 2 moves the year back
// up by one.
Civil civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

// An empty field fails, so a name such as "20261213-031522--2" or one ending in "-" is rejected.
bool digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Callers pass at most four checked digits, so the sum stays small.
int number(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

}  // namespace

// At least 17 characters: 8 date digits, a dash, 6 time digits, a dash and one digit or more.
std::optional<int64_t> session_time(std::string_view name) {
  // 20261213-031522-4711, or 20261213-031522-4711-2
  if (name.size() < 17 || name[8] != '-' || name[15] != '-') return std::nullopt;
  const std::string_view date = name.substr(0, 8);
  const std::string_view time = name.substr(9, 6);
  std::string_view rest = name.substr(16);
  const size_t dash = rest.find('-');
  // For "20261213-031522-4711" dash is npos and rest.substr(0, npos) is "4711"; with "-2" after
  // it, both parts must be digits.
  if (!digits(date) || !digits(time) || !digits(rest.substr(0, dash))) return std::nullopt;
  if (dash != std::string_view::npos && !digits(rest.substr(dash + 1))) return std::nullopt;
  const int y = number(date.substr(0, 4));
  const int m = number(date.substr(4, 2));
  const int d = number(date.substr(6, 2));
  const int hh = number(time.substr(0, 2));
  const int mm = number(time.substr(2, 2));
  const int ss = number(time.substr(4, 2));
  // A second of 60 is let through and simply counts into the next minute.
  if (m < 1 || m > 12 || d < 1 || hh > 23 || mm > 59 || ss > 60) return std::nullopt;
  const int64_t days = days_from_civil(y, m, d);
  // days_from_civil rolls an impossible day over, so 2026-04-31 comes back as 1 May, day 1, not
  // 31.
  if (civil_from_days(days).day != d) return std::nullopt;  // 31 April and the like
  return days * 86400 + hh * 3600 + mm * 60 + ss;
}

std::string utc_text(int64_t seconds, bool to_the_second) {
  int64_t days = seconds / 86400;
  int64_t rem = seconds % 86400;
  // Division truncates toward zero, so -1 second gives days 0 and rem -1, moved here to day -1 and
  // rem 86399: 1969-12-31T23:59:59Z.
  if (rem < 0) rem += 86400, --days;
  const Civil c = civil_from_days(days);
  const int hh = static_cast<int>(rem / 3600);
  const int mm = static_cast<int>(rem / 60 % 60);
  const int ss = static_cast<int>(rem % 60);
  char buf[48];
  if (to_the_second)
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02dZ",
                  static_cast<long long>(c.year), c.month, c.day, hh, mm, ss);
  else
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d", static_cast<long long>(c.year), c.month,
                  c.day);
  return buf;
}

}  // namespace vorla
