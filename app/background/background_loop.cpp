/*
 * Runs two independent timer chains, one for auto-lock and one for update checks and sync. Each
 * chain arms its timer on its own strand, does its work when the timer fires and then arms it
 * again, so runs within a chain do not overlap. The lock check runs on its strand, while the
 * slower cycle moves to the blocking pool and cannot hold up locking. The decisions are plain
 * functions over input structs, filled from the state just before each call. Pending handlers
 * share ownership of the loop, and stop() ends both chains.
 */
#include "app/background/background_loop.h"

#include <boost/asio/post.hpp>

#include "app/logging/logging.h"

namespace tessary::app::background {
namespace {

constexpr std::string_view kBackgroundTarget = "tessary_desktop_lib::background";

}  // namespace

std::chrono::seconds minutes_at_least_one(std::uint32_t minutes) {
  // Widened to 64 bits before multiplying, since the largest 32-bit minute count times 60 would
  // overflow 32 bits. 5 gives 300 s, and 0 gives 60 s.
  return std::chrono::seconds(std::uint64_t{minutes == 0 ? 1u : minutes} * 60u);
}

bool should_lock(const LockInputs& in) {
  if (!in.unlocked) return false;
  if (in.lock_on_session_lock && in.session_locked) return true;
  // The limit is at least 60 s, so an unreadable idle time, taken as 0, cannot lock the vault.
  const std::uint64_t idle = in.idle_seconds.value_or(0);
  return idle >= static_cast<std::uint64_t>(minutes_at_least_one(in.auto_lock_minutes).count());
}

bool should_sync(const SyncInputs& in) {
  // These conditions come before the request check, so even a requested sync is refused while the
  // status is "needs_login".
  if (!in.unlocked || !in.sync_enabled || in.sync_state == "needs_login") return false;
  if (in.sync_requested || !in.last_sync) return true;
  // With a 5-minute interval, 299 s since the last sync is too early and 300 s is due.
  const auto passed = in.now > *in.last_sync ? in.now - *in.last_sync : Clock::time_point::duration::zero();
  return passed >= minutes_at_least_one(in.sync_interval_minutes);
}

BackgroundLoop::BackgroundLoop(AppState& state, platform::SessionIdle& idle, UpdateCheck check, LoopTimings timings)
    : state_(state),
      idle_(idle),
      check_for_update_(std::move(check)),
      timings_(timings),
      updates_(state.clock().now()),
      lock_strand_(boost::asio::make_strand(state.runtime().executor())),
      cycle_strand_(boost::asio::make_strand(state.runtime().executor())),
      lock_timer_(lock_strand_),
      cycle_timer_(cycle_strand_) {}

BackgroundLoop::~BackgroundLoop() = default;

std::shared_ptr<BackgroundLoop> BackgroundLoop::start(AppState& state, platform::SessionIdle& idle,
                                                      UpdateCheck check_for_update, LoopTimings timings) {
  // The constructor is private, so make_shared cannot be used. Arming waits until the shared_ptr
  // exists because the arm methods call shared_from_this().
  std::shared_ptr<BackgroundLoop> loop(new BackgroundLoop(state, idle, std::move(check_for_update), timings));
  boost::asio::post(loop->lock_strand_, [loop] { loop->arm_lock_timer(); });
  boost::asio::post(loop->cycle_strand_, [loop] { loop->arm_cycle_timer(); });
  return loop;
}

void BackgroundLoop::stop() {
  // Set before the cancels are posted: a handler already queued when its timer is cancelled still
  // runs without an error, and only this flag stops it from arming again. The loop must still be
  // owned by a shared_ptr here.
  stopped_.store(true);
  auto self = shared_from_this();
  boost::asio::post(lock_strand_, [self] { self->lock_timer_.cancel(); });
  boost::asio::post(cycle_strand_, [self] { self->cycle_timer_.cancel(); });
}

bool BackgroundLoop::check_lock() {
  const AppConfig config = state_.config().current();
  LockInputs in;
  in.unlocked = state_.sessions().current() != nullptr;
  if (!in.unlocked) return false;
  in.auto_lock_minutes = config.auto_lock_minutes;
  in.lock_on_session_lock = config.lock_on_session_lock;
  // The desktop session is queried only when the setting asks for it. When the session is locked
  // and the idle limit has passed too, the cause given below is the session.
  in.session_locked = config.lock_on_session_lock && idle_.session_locked();
  in.idle_seconds = idle_.idle_seconds();
  if (!should_lock(in)) return false;
  state_.lock(in.session_locked ? LockCause::desktop_session : LockCause::idle);
  return true;
}

void BackgroundLoop::run_cycle() {
  const auto began = state_.clock().now();
  if (updates_.due(began)) {
    // Recorded before the check runs, so a failed check also waits the full period instead of
    // being repeated in the next cycle.
    updates_.checked(began);
    if (check_for_update_) {
      if (auto checked = check_for_update_(state_); !checked) {
        log_target(kBackgroundTarget)->info("consulta de atualização adiada: {}", checked.error().message);
      }
    }
  }
  // The reference keeps the session for the whole sync, even if it locks meanwhile.
  const vault::SessionPtr session = state_.sessions().current();
  // The update check above runs even with the vault locked; only the sync needs a session.
  if (!session) return;
  const AppConfig config = state_.config().current();
  SyncInputs in;
  in.unlocked = true;
  in.sync_enabled = session->sync_enabled();
  // Kept in a named local because in.sync_state is a view that should_sync reads later.
  const SyncStatus status = state_.sync_coordinator().sync_status();
  in.sync_state = status.state;
  in.sync_requested = state_.sync_coordinator().sync_requested();
  in.last_sync = state_.sync_coordinator().last_sync();
  // Read again because the update check may have taken a while since `began`.
  in.now = state_.clock().now();
  in.sync_interval_minutes = config.sync_interval_minutes;
  if (!should_sync(in)) return;
  if (auto synced = state_.run_sync(); !synced) {
    log_target(kBackgroundTarget)->info("sync não concluído: {}", synced.error().message);
  }
}

void BackgroundLoop::arm_lock_timer() {
  if (stopped_.load()) return;
  lock_timer_.expires_after(timings_.lock_check);
  lock_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
    if (error || self->stopped_.load()) return;
    self->check_lock();
    // The next wait starts after the check has finished, so the check's own duration adds to the
    // period.
    self->arm_lock_timer();
  });
}

void BackgroundLoop::arm_cycle_timer() {
  if (stopped_.load()) return;
  cycle_timer_.expires_after(timings_.cycle_pause);
  cycle_timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
    if (error || self->stopped_.load()) return;
    // The cycle blocks on the network and the database: off the workers.
    boost::asio::post(self->state_.runtime().blocking(), [self] {
      self->run_cycle();
      // Goes back to the strand because the timer is touched only there. If stop() came during the
      // cycle, arm_cycle_timer returns at once and the chain ends.
      boost::asio::post(self->cycle_strand_, [self] { self->arm_cycle_timer(); });
    });
  });
}

}  // namespace tessary::app::background
