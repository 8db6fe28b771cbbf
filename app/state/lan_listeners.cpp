/*
 * Runs each listener on its own thread and joins it either at a later start, once its done flag is
 * set, or in stop.
 */
#include "app/state/lan_listeners.h"

#include <utility>

#include "app/platform/thread_name.h"

namespace tessary::app {

LanListeners::~LanListeners() { stop(); }

void LanListeners::start(std::uint64_t generation, Body body) {
  std::scoped_lock lock(mutex_);
  if (stopping_.load()) return;
  for (auto it = running_.begin(); it != running_.end();) {
    if (it->done->load()) {
      // The flag is the thread's last step, so this join hardly waits although the mutex is held.
      it->thread.join();
      it = running_.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  running_.push_back({std::thread([this, generation, done, body = std::move(body)] {
                        platform::name_this_thread("lan-listener");
                        body([this, generation] { return stopping_.load() || !current(generation); });
                        done->store(true);
                      }),
                      done});
}

void LanListeners::stop() {
  std::vector<Running> running;
  {
    std::scoped_lock lock(mutex_);
    // Set under the mutex, so a start that gets the mutex afterwards adds no thread that this stop
    // would miss.
    stopping_.store(true);
    running = std::move(running_);
    running_.clear();
  }
  for (auto& r : running) r.thread.join();
}

}  // namespace tessary::app
