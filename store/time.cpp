/*
 * Splits a clock reading into a UTC calendar day and the time since that day's midnight, then
 * prints both at fixed widths.
 */
#include "store/time.h"

#include <cstdio>
#include <ctime>

namespace tessary::store {

std::string format_rfc3339(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // Floor rounds towards the past even before 1970, so ms - day is never negative: one millisecond
  // before the epoch gives 1969-12-31T23:59:59.999Z.
  auto ms = floor<milliseconds>(when);
  auto day = floor<days>(ms);
  year_month_day ymd{day};
  hh_mm_ss hms{ms - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()),
                static_cast<int>(hms.subseconds().count()));
  return buf;
}

std::string now_rfc3339() { return format_rfc3339(std::chrono::system_clock::now()); }

}  // namespace tessary::store
