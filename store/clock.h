#pragma once
// The program's one source of the current time. The store is given a clock
// when opened and hands it on (Store::clock()); the vault and sync code take
// their time from it, so a test can fix the time and move it on.

#include <chrono>
#include <memory>
#include <string>

namespace tessary::store {

// Wall-clock time in UTC. now() may be called from several threads at once.
// It is not promised to be monotonic: the system clock can be set back, and
// two calls may give the same moment.
class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual std::chrono::system_clock::time_point now() const = 0;
};

// The system's wall clock, one instance for the whole program.
[[nodiscard]] const std::shared_ptr<const Clock>& system_wall_clock();

// The one text form of a moment this program writes: UTC, exactly three
// fraction digits (truncated) and 'Z', 24 characters, e.g.
// "2025-03-07T14:05:09.042Z". Fixed width, so text order is time order.
[[nodiscard]] std::string format_rfc3339(std::chrono::system_clock::time_point when);
// The clock's current time in that form.
[[nodiscard]] std::string now_rfc3339(const Clock& clock);

}  // namespace tessary::store
