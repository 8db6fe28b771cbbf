#pragma once
// A clock a test sets and moves by hand: it stands still between calls, so
// times the code stamps are known exactly and never need a sleep. Hand it to
// Store::open as a shared_ptr and keep a handle to move it.

#include <chrono>
#include <cstdint>
#include <mutex>

#include "store/clock.h"

namespace tessary::test {

class ManualClock final : public store::Clock {
 public:
  using time_point = std::chrono::system_clock::time_point;

  // Starts at 2025-03-07T09:05:03.007Z unless told otherwise.
  explicit ManualClock(time_point start = default_start());

  [[nodiscard]] time_point now() const override;
  void set(time_point when);
  void set_unix_seconds(std::int64_t seconds);
  void advance(std::chrono::system_clock::duration by);

  [[nodiscard]] static time_point default_start();

 private:
  mutable std::mutex mutex_;
  time_point now_;
};

}  // namespace tessary::test
