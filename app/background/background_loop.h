#pragma once
// The background work that keeps the vault safe and current without the
// user: auto-lock on its own 10-second timer, which nothing else delays, and
// a separate cycle (10 s after the previous one ended) for the six-hourly
// update check and the timed sync, which run on the blocking pool.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include "app/error.h"
#include "app/platform/session_idle.h"
#include "app/state/app_state.h"
#include "app/state/monotonic_clock.h"

namespace tessary::app::background {

using Clock = MonotonicClock;

inline constexpr std::chrono::seconds kUpdatePeriod{21'600};
inline constexpr std::chrono::seconds kFirstUpdateCheck{60};

// `minutes` × 60 s, where 0 counts as one minute.
[[nodiscard]] std::chrono::seconds minutes_at_least_one(std::uint32_t minutes);

struct LockInputs {
  bool unlocked = false;
  std::uint32_t auto_lock_minutes = 0;
  bool lock_on_session_lock = false;
  std::optional<std::uint64_t> idle_seconds;  // unreadable counts as 0
  bool session_locked = false;
};
// An unlocked vault locks when the desktop session is locked (if asked) or
// the user has been idle for at least the auto-lock time.
[[nodiscard]] bool should_lock(const LockInputs& in);

struct SyncInputs {
  bool unlocked = false;
  bool sync_enabled = false;
  std::string_view sync_state;
  bool sync_requested = false;
  std::optional<Clock::time_point> last_sync;
  Clock::time_point now;
  std::uint32_t sync_interval_minutes = 0;
};
// An unlocked account vault syncs unless its status is "needs_login", when
// asked to, when it never synced, or once the interval has passed since the
// last sync (a clock reading before it counts as no time passed).
[[nodiscard]] bool should_sync(const SyncInputs& in);

// When the next update check falls due: 60 s after the loop starts, then
// six hours after each check began, whether it succeeded or not.
class UpdateSchedule {
 public:
  explicit UpdateSchedule(Clock::time_point loop_start) : next_due_(loop_start + kFirstUpdateCheck) {}
  [[nodiscard]] bool due(Clock::time_point now) const { return now >= next_due_; }
  void checked(Clock::time_point began) { next_due_ = began + kUpdatePeriod; }

 private:
  Clock::time_point next_due_;
};

struct LoopTimings {
  std::chrono::milliseconds lock_check{10'000};
  std::chrono::milliseconds cycle_pause{10'000};
};

// The runner. Started once by the setup; stop() ends both timers (a cycle
// already on the blocking pool finishes first). The state and the session
// source must outlive it.
class BackgroundLoop : public std::enable_shared_from_this<BackgroundLoop> {
 public:
  using UpdateCheck = std::function<AppResult<void>(AppState&)>;

  [[nodiscard]] static std::shared_ptr<BackgroundLoop> start(AppState& state, platform::SessionIdle& idle,
                                                             UpdateCheck check_for_update = {},
                                                             LoopTimings timings = {});
  ~BackgroundLoop();
  BackgroundLoop(const BackgroundLoop&) = delete;
  BackgroundLoop& operator=(const BackgroundLoop&) = delete;

  void stop();

  // One auto-lock check; true when it locked.
  bool check_lock();
  // One update-check and timed-sync cycle (blocking).
  void run_cycle();

 private:
  BackgroundLoop(AppState& state, platform::SessionIdle& idle, UpdateCheck check, LoopTimings timings);
  void arm_lock_timer();
  void arm_cycle_timer();

  AppState& state_;
  platform::SessionIdle& idle_;
  const UpdateCheck check_for_update_;
  const LoopTimings timings_;
  UpdateSchedule updates_;
  std::atomic<bool> stopped_{false};
  boost::asio::strand<boost::asio::thread_pool::executor_type> lock_strand_;
  boost::asio::strand<boost::asio::thread_pool::executor_type> cycle_strand_;
  boost::asio::steady_timer lock_timer_;
  boost::asio::steady_timer cycle_timer_;
};

}  // namespace tessary::app::background
