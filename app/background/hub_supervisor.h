#pragma once
// The notifications hub while an account vault is unlocked: one task per
// unlock that fetches a ticket, holds the connection, and after it ends
// waits a growing delay and tries again, for as long as the same profile
// stays unlocked under the same lock epoch and nobody stopped it. Notices
// start one coalesced sync, tell the interface that Sends changed, or have
// the session checked (and the vault locked when the server refused it).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "app/state/app_state.h"
#include "app/state/hub_services.h"
#include "clients/hub_client.h"

namespace tessary::app::background {

inline constexpr std::chrono::milliseconds kHubFirstDelay{5'000};
inline constexpr std::chrono::milliseconds kHubLongestDelay{120'000};
// A connection that lasted longer than this starts the delays afresh.
inline constexpr std::chrono::milliseconds kHubLongConnection{120'000};
inline constexpr std::chrono::milliseconds kHubSyncDelay{1'500};
inline constexpr std::chrono::milliseconds kHubSessionCheckDelay{8'000};

// The pauses between attempts: 5, 10, 20, 40, 80, 120, 120, … s.
class HubBackoff {
 public:
  // The pause after an attempt whose connection lasted `lasted`.
  [[nodiscard]] std::chrono::milliseconds next(MonotonicClock::time_point::duration lasted);

 private:
  std::chrono::milliseconds delay_ = kHubFirstDelay;
};

// The runtime's timers: sleeps wait on the stop signal, delayed work goes
// to the blocking pool.
[[nodiscard]] std::shared_ptr<HubWaits> runtime_hub_waits(Runtime& runtime);

// True while `epoch` is still the lock epoch and `profile_id` is unlocked.
[[nodiscard]] bool hub_still_current(const AppState& state, std::uint64_t epoch, const std::string& profile_id);

// What one notice does; false (and nothing done) once the task is stale.
// Sync notices share one pending sync; session notices share one pending check.
bool handle_hub_notice(AppState& state, HubWaits& waits, std::uint64_t epoch, const std::string& profile_id,
                       clients::HubNotice notice);

// The delayed work a notice starts (run by HubWaits::after).
void sync_after_hub_notice(AppState& state);
void check_session_after_hub_notice(AppState& state);

// Starts (or restarts) the notifications hub of `session` when it is the
// unlocked session and syncs with the account; stops the running one in
// every case.
void start_hub_task(AppState& state, const vault::SessionPtr& session);

class HubSupervisor final : public HubTask {
 public:
  // Starts the task on a thread of its own.
  [[nodiscard]] static std::unique_ptr<HubSupervisor> start(AppState& state, std::string profile_id,
                                                            std::uint64_t epoch, HubServices services);
  ~HubSupervisor() override;  // stops and waits for the thread
  HubSupervisor(const HubSupervisor&) = delete;
  HubSupervisor& operator=(const HubSupervisor&) = delete;

  void stop() override { stop_.stop(); }
  [[nodiscard]] bool finished() const override { return finished_.load(); }

 private:
  HubSupervisor(AppState& state, std::string profile_id, std::uint64_t epoch, HubServices services);
  void run();
  // One connection attempt; how long its connection lasted (zero when none opened).
  MonotonicClock::time_point::duration attempt();

  AppState& state_;
  const std::string profile_id_;
  const std::uint64_t epoch_;
  const HubServices services_;
  clients::HubStop stop_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace tessary::app::background
