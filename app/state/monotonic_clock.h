#pragma once
// The monotonic clock the application state and the background work time
// themselves by (token expiry, last sync, idle and update periods); tests
// hand in one they move by hand.

#include <chrono>
#include <memory>

namespace tessary::app {

class MonotonicClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~MonotonicClock() = default;
  [[nodiscard]] virtual time_point now() const = 0;
};

[[nodiscard]] const std::shared_ptr<const MonotonicClock>& system_monotonic_clock();

}  // namespace tessary::app
