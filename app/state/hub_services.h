#pragma once
// What the notifications hub runs on: the client's trust and timings, and
// the waits of its supervisor (back-off, the pause before a notice's sync
// or session check), which tests replace to move time by hand.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "clients/hub_client.h"

namespace tessary::app {

class HubWaits {
 public:
  virtual ~HubWaits() = default;
  // Blocks for `delay`; false when `stop` was signalled first.
  [[nodiscard]] virtual bool sleep(std::chrono::milliseconds delay, clients::HubStop& stop) = 0;
  // Runs `then` on the blocking pool once `delay` has passed; returns at once.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> then) = 0;
};

// A running hub task as the state sees it: a lock stops it.
class HubTask {
 public:
  virtual ~HubTask() = default;
  // Ends the connection or the wait at once; the task ends soon after. Any thread.
  virtual void stop() = 0;
  [[nodiscard]] virtual bool finished() const = 0;
};

struct HubServices {
  clients::HubClientOptions client;
  // The runtime's timers when empty.
  std::shared_ptr<HubWaits> waits;
  // Starts the task in the supervisor's place when set, for tests whose
  // vault has a server but that are not about the hub.
  std::function<std::unique_ptr<HubTask>(const std::string& profile_id, std::uint64_t epoch)> start;
};

}  // namespace tessary::app
