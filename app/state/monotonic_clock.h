#pragma once
// The monotonic clock the application state and the background work time
// themselves by (token expiry, last sync, idle and update periods); tests
// hand in one they move by hand.

#include <chrono>
#include <functional>
#include <memory>

namespace tessary::app {

class MonotonicClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~MonotonicClock() = default;
  [[nodiscard]] virtual time_point now() const = 0;
  // The clock's timer: calls `wake` (any thread, at most once) once now()
  // has reached `when`, at once when it already has. False for a clock whose
  // time passes as the steady clock's does: a steady timer serves it.
  [[nodiscard]] virtual bool wake_at(time_point /*when*/, std::function<void()> /*wake*/) const { return false; }
};

[[nodiscard]] const std::shared_ptr<const MonotonicClock>& system_monotonic_clock();

}  // namespace tessary::app
