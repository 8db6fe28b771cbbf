/*
 * Keeps one time point under a mutex, so a test can move it while other threads read it.
 */
#include "tests/support/manual_clock.h"

namespace tessary::test {

ManualClock::ManualClock(time_point start) : now_(start) {}

ManualClock::time_point ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualClock::set(time_point when) {
  std::lock_guard lock(mutex_);
  now_ = when;
}

// Leaves the locking to `set`, as the mutex can't be taken twice.
void ManualClock::set_unix_seconds(std::int64_t seconds) { set(time_point(std::chrono::seconds(seconds))); }

void ManualClock::advance(std::chrono::system_clock::duration by) {
  std::lock_guard lock(mutex_);
  // A negative duration moves the clock back.
  now_ += by;
}

ManualClock::time_point ManualClock::default_start() {
  using namespace std::chrono;
  return sys_days{year{2025} / March / 7} + 9h + 5min + 3s + 7ms;
}

}  // namespace tessary::test
