/*
 * Turns a moment into UTC text by splitting it into a calendar day and a time of day, and supplies
 * the clock that reads real time.
 */
#include "store/clock.h"

#include <cstdio>
#include <ctime>

namespace tessary::store {

std::string format_rfc3339(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // floor rounds towards the past, so a moment before 1970 still yields a time of day that is not
  // negative: half a millisecond before the epoch becomes 1969-12-31 at 23:59:59.999.
  auto ms = floor<milliseconds>(when);
  auto day = floor<days>(ms);
  year_month_day ymd{day};
  hh_mm_ss hms{ms - day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()), static_cast<int>(hms.subseconds().count()));
  return buf;
}

std::string now_rfc3339(const Clock& clock) { return format_rfc3339(clock.now()); }

namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

const std::shared_ptr<const Clock>& system_wall_clock() {
  static const std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

}  // namespace tessary::store
