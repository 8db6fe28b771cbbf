#pragma once
// SyncCoordinator: what keeps the syncs of the unlocked account vault in
// order: one sync at a time in the process, the status the interface sees
// ("sync-status"), when the last one ended, whether a change asked for one,
// and whether this unlock's upkeep after its first good sync has started.
// The sync itself runs in AppState::run_sync.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>

#include "app/state/app_host.h"
#include "app/state/monotonic_clock.h"
#include "app/state/sync_status.h"
#include "store/records.h"
#include "store/store.h"

namespace tessary::app {

class SyncCoordinator {
 public:
  SyncCoordinator(AppHost& host, std::shared_ptr<const MonotonicClock> clock);

  // The turn of one sync; not owned while another sync has it (only ever tried).
  [[nodiscard]] std::unique_lock<std::mutex> try_turn() { return std::unique_lock(turn_, std::try_to_lock); }

  // Stores the status and sends "sync-status".
  void emit_sync_status(SyncStatus status);
  [[nodiscard]] SyncStatus sync_status() const;

  // When the last sync ended, on the state's monotonic clock.
  [[nodiscard]] std::optional<MonotonicClock::time_point> last_sync() const;
  void record_sync_ended();

  // A change to the vault asks for a sync; a sync that starts takes the request.
  void request_sync() { requested_.store(true); }
  [[nodiscard]] bool sync_requested() const { return requested_.load(); }
  void clear_sync_request() { requested_.store(false); }

  // The upkeep after the first good sync of an unlock: true for the one
  // caller that starts it; a lock, or a run that failed, lets it start again.
  [[nodiscard]] bool start_post_unlock() { return !post_unlock_started_.exchange(true); }
  [[nodiscard]] bool post_unlock_started() const { return post_unlock_started_.load(); }
  void reset_post_unlock() { post_unlock_started_.store(false); }

  // (pending, conflicts) of the profile's items; (0, 0) when unreadable.
  [[nodiscard]] static std::pair<std::uint64_t, std::uint64_t> count_pending_changes(const store::Store& store,
                                                                                     const std::string& profile_id);
  // Adds one item of sync state `state` to such counts (the vault list
  // counts the rows it reads for itself).
  static void count_pending_change(std::pair<std::uint64_t, std::uint64_t>& counts, store::SyncState state);

 private:
  AppHost& host_;
  const std::shared_ptr<const MonotonicClock> clock_;
  std::mutex turn_;
  std::atomic<bool> requested_{false};
  std::atomic<bool> post_unlock_started_{false};
  mutable std::shared_mutex status_mutex_;
  SyncStatus status_;
  mutable std::mutex last_sync_mutex_;
  std::optional<MonotonicClock::time_point> last_sync_;
};

}  // namespace tessary::app
