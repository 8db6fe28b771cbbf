/*
 * Holds the status of the last sync, the time it ended and the rules for counting unsynced items.
 * A new status is stored before the host hears of it, so a listener that asks back gets this one
 * or a later one. Status and end time have a mutex each, and neither is held while the host is
 * called.
 */
#include "app/state/sync_coordinator.h"

namespace tessary::app {

SyncCoordinator::SyncCoordinator(AppHost& host, std::shared_ptr<const MonotonicClock> clock)
    : host_(host), clock_(std::move(clock)) {}

void SyncCoordinator::emit_sync_status(SyncStatus status) {
  // Serialised first, because the status is moved into the member below.
  const std::string payload = status.to_json();
  {
    std::unique_lock guard(status_mutex_);
    status_ = std::move(status);
  }
  try {
    host_.emit("sync-status", payload);
  } catch (...) {
    // The interface misses one update; the stored status stays right.
  }
}

SyncStatus SyncCoordinator::sync_status() const {
  std::shared_lock guard(status_mutex_);
  return status_;
}

std::optional<MonotonicClock::time_point> SyncCoordinator::last_sync() const {
  std::lock_guard guard(last_sync_mutex_);
  return last_sync_;
}

void SyncCoordinator::record_sync_ended() {
  std::lock_guard guard(last_sync_mutex_);
  last_sync_ = clock_->now();
}

std::pair<std::uint64_t, std::uint64_t> SyncCoordinator::count_pending_changes(const store::Store& store,
                                                                               const std::string& profile_id) {
  auto rows = store.list_ciphers(profile_id);
  if (!rows) return {0, 0};
  std::pair<std::uint64_t, std::uint64_t> counts{0, 0};
  for (const auto& row : *rows) count_pending_change(counts, row.sync_state);
  return counts;
}

// Conflicts count apart from pending changes: rows in pending_create, pending_delete, conflict and
// a state not named here give (2, 1).
void SyncCoordinator::count_pending_change(std::pair<std::uint64_t, std::uint64_t>& counts, store::SyncState state) {
  switch (state) {
    case store::SyncState::pending_create:
    case store::SyncState::pending_update:
    case store::SyncState::pending_delete: ++counts.first; break;
    case store::SyncState::conflict: ++counts.second; break;
    default: break;
  }
}

}  // namespace tessary::app
