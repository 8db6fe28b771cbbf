/*
 * Keeps the hub tasks under one mutex: installing a task stops the earlier ones, and one that has
 * not finished yet stays listed until a later install or the final join. Tasks are destroyed
 * outside the mutex, as that waits for their threads.
 */
#include "app/state/hub_tasks.h"

#include <algorithm>
#include <utility>

namespace tessary::app {

HubTasks::~HubTasks() { stop_and_join(); }

HubServices HubTasks::services() const {
  std::scoped_lock lock(mutex_);
  return services_;
}

void HubTasks::set_services(HubServices services) {
  std::scoped_lock lock(mutex_);
  services_ = std::move(services);
}

void HubTasks::install(std::unique_ptr<HubTask> hub) {
  std::vector<std::unique_ptr<HubTask>> ended;
  {
    std::scoped_lock lock(mutex_);
    for (auto& old : hubs_) old->stop();
    for (auto it = hubs_.begin(); it != hubs_.end();) {
      if ((*it)->finished()) {
        ended.push_back(std::move(*it));
        it = hubs_.erase(it);
      } else {
        ++it;
      }
    }
    // With a null task the call only stops the old ones and removes the finished.
    if (hub) hubs_.push_back(std::move(hub));
  }
  // Finished tasks are joined outside the lock.
}

void HubTasks::stop() {
  std::scoped_lock lock(mutex_);
  for (auto& hub : hubs_) hub->stop();
}

std::size_t HubTasks::running() const {
  std::scoped_lock lock(mutex_);
  return static_cast<std::size_t>(std::ranges::count_if(hubs_, [](const auto& hub) { return !hub->finished(); }));
}

void HubTasks::stop_and_join() {
  std::vector<std::unique_ptr<HubTask>> hubs;
  {
    std::scoped_lock lock(mutex_);
    hubs = std::move(hubs_);
    hubs_.clear();
  }
  // All are signalled before the first is joined, so they wind down together.
  for (auto& hub : hubs) hub->stop();
  hubs.clear();  // each waits for its thread
}

}  // namespace tessary::app
