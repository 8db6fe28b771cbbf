#pragma once
// A small world for AppState tests: a recording desktop host and clipboard,
// a monotonic clock moved by hand, a desktop session's idle state set by
// hand, and unlocked sessions made from fresh keys.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/platform/session_idle.h"
#include "app/state/app_state.h"
#include "crypto/symmetric_key.h"
#include "store/clock.h"
#include "tests/support/temp_dir.h"

namespace tessary::app::test {

class ManualMonotonicClock final : public MonotonicClock {
 public:
  time_point now() const override {
    std::scoped_lock lock(mutex_);
    return now_;
  }
  bool wake_at(time_point when, std::function<void()> wake) const override {
    {
      std::scoped_lock lock(mutex_);
      if (when > now_) {
        timers_.emplace_back(when, std::move(wake));
        return true;
      }
    }
    wake();
    return true;
  }
  // Moves the clock and wakes the timers it reached.
  void advance(std::chrono::steady_clock::duration by) {
    std::vector<std::function<void()>> due;
    {
      std::scoped_lock lock(mutex_);
      now_ += by;
      std::erase_if(timers_, [&](auto& timer) {
        if (timer.first > now_) return false;
        due.push_back(std::move(timer.second));
        return true;
      });
    }
    for (auto& wake : due) wake();
  }

 private:
  mutable std::mutex mutex_;
  time_point now_{std::chrono::hours(1000)};
  mutable std::vector<std::pair<time_point, std::function<void()>>> timers_;
};

class FakeClipboard final : public platform::Clipboard {
 public:
  std::expected<void, std::string> offer_secret(crypto::SecretText text) override {
    std::scoped_lock lock(mutex);
    offered.emplace_back(text.view());
    if (fail_next) {
      fail_next = false;
      return std::unexpected(std::string("Unknown error while interacting with the clipboard: Failed"));
    }
    return {};
  }
  void clear_if_holds(const platform::ClipboardDigest& digest) override {
    std::scoped_lock lock(mutex);
    cleared.push_back(digest);
  }
  std::mutex mutex;
  std::vector<std::string> offered;
  std::vector<platform::ClipboardDigest> cleared;
  bool fail_next = false;
};

class FakeHost final : public AppHost {
 public:
  void emit(std::string_view event, std::string_view payload_json) override {
    std::function<void(std::string_view)> hook;
    {
      std::scoped_lock lock(mutex);
      events.emplace_back(std::string(event), std::string(payload_json));
      hook = emit_hook;
    }
    if (hook) hook(event);
  }
  platform::Clipboard& clipboard() override { return board; }
  std::expected<void, std::string> open_url(const std::string& url) override {
    std::function<std::expected<void, std::string>(const std::string&)> hook;
    {
      std::scoped_lock lock(mutex);
      opened.push_back(url);
      hook = open_hook;
    }
    return hook ? hook(url) : std::expected<void, std::string>{};
  }
  bool starts_with_session() override { return false; }
  void quit_application() override {
    std::scoped_lock lock(mutex);
    ++quits;
  }
  void restart_application() override {
    std::scoped_lock lock(mutex);
    ++restarts;
  }
  void end_page() override {
    std::scoped_lock lock(mutex);
    ++pages_ended;
  }

  std::vector<std::string> event_names() {
    std::scoped_lock lock(mutex);
    std::vector<std::string> names;
    for (const auto& e : events) names.push_back(e.first);
    return names;
  }

  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
  std::vector<std::string> opened;
  // When set, runs on the emitting thread after each event is recorded, as
  // a page reacting to the event at once would.
  std::function<void(std::string_view)> emit_hook;
  // When set, follows what open_url is given (a browser a test drives).
  std::function<std::expected<void, std::string>(const std::string&)> open_hook;
  int restarts = 0;
  int quits = 0;
  int pages_ended = 0;
  FakeClipboard board;
};

// The desktop session's idle time and lock, as a test sets them.
class FakeIdle final : public platform::SessionIdle {
 public:
  std::optional<std::uint64_t> idle_seconds() override { return idle.load(); }
  bool session_locked() override { return locked.load(); }
  std::atomic<std::uint64_t> idle{0};
  std::atomic<bool> locked{false};
};

inline vault::SessionPtr unlocked_session(const std::string& profile_id, bool sync_enabled = false) {
  store::Profile profile;
  profile.id = profile_id;
  profile.email = profile_id + "@example.com";
  profile.sync_enabled = sync_enabled;
  return vault::VaultSession::create(std::move(profile), *crypto::SymmetricKey::generate());
}

// Stands in for the notifications hub: records whose hub was started and
// opens no connection, so a vault with a server starts no thread against it.
class StandInHubs {
 public:
  HubServices services() {
    HubServices services;
    services.start = [this](const std::string& profile_id, std::uint64_t) -> std::unique_ptr<HubTask> {
      std::scoped_lock lock(mutex_);
      started_.push_back(profile_id);
      return std::make_unique<Task>();
    };
    return services;
  }
  // Profile ids in the order their hubs were started.
  std::vector<std::string> started() const {
    std::scoped_lock lock(mutex_);
    return started_;
  }

 private:
  struct Task final : HubTask {
    void stop() override { stopped = true; }
    bool finished() const override { return stopped; }
    std::atomic<bool> stopped{false};
  };
  mutable std::mutex mutex_;
  std::vector<std::string> started_;
};

// An AppState over a temporary data directory with the fakes above.
struct AppWorld {
  // The state's wall clock is the system's unless one is given.
  explicit AppWorld(std::shared_ptr<const store::Clock> wall_clock = nullptr) : wall(std::move(wall_clock)) {
    state.hub_tasks().set_services(hubs.services());
  }

  tessary::test::TempDir dir;
  Runtime runtime{2, 2};
  FakeHost host;
  std::shared_ptr<ManualMonotonicClock> clock = std::make_shared<ManualMonotonicClock>();
  std::shared_ptr<const store::Clock> wall;
  StandInHubs hubs;  // outlives the state, which holds its tasks
  AppState state{dir.path(), AppConfig{}, runtime, host, clock, wall};
  // Pending timers and tasks hold the state: stop them before it goes.
  ~AppWorld() { runtime.shutdown(); }
};

}  // namespace tessary::app::test
