#pragma once
// HubTasks: the notifications hub tasks of the state (the running one last;
// earlier ones end by themselves shortly after they are stopped), what a
// new one runs on, and the one sync and one session check that the notices
// of a burst share.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "app/state/hub_services.h"

namespace tessary::app {

class HubTasks {
 public:
  HubTasks() = default;
  ~HubTasks();  // stops every task and waits for its thread
  HubTasks(const HubTasks&) = delete;
  HubTasks& operator=(const HubTasks&) = delete;

  [[nodiscard]] HubServices services() const;
  void set_services(HubServices services);

  // Keeps `hub` as the running task and stops every earlier one; every lock stops it.
  void install(std::unique_ptr<HubTask> hub);
  void stop();
  // How many kept tasks have not ended yet.
  [[nodiscard]] std::size_t running() const;
  // Stops every task and waits for each: before what their threads use goes.
  void stop_and_join();

  // A notice's sync waiting to run: true for the notice that starts it.
  [[nodiscard]] bool claim_sync() { return !sync_pending_.exchange(true); }
  [[nodiscard]] bool sync_pending() const { return sync_pending_.load(); }
  void sync_started() { sync_pending_.store(false); }
  // A session check asked for by the hub waiting to run: true for the notice that starts it.
  [[nodiscard]] bool claim_check() { return !check_pending_.exchange(true); }
  void check_started() { check_pending_.store(false); }

 private:
  mutable std::mutex mutex_;
  HubServices services_;
  std::vector<std::unique_ptr<HubTask>> hubs_;
  std::atomic<bool> sync_pending_{false};
  std::atomic<bool> check_pending_{false};
};

}  // namespace tessary::app
