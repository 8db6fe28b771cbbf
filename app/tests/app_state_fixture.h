#pragma once
// A small world for AppState tests: a recording desktop host and clipboard,
// a monotonic clock moved by hand, and unlocked sessions made from fresh keys.

#include <chrono>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/state/app_state.h"
#include "crypto/symmetric_key.h"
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
    std::scoped_lock lock(mutex);
    events.emplace_back(std::string(event), std::string(payload_json));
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
  void restart_application() override {
    std::scoped_lock lock(mutex);
    ++restarts;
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
  // When set, follows what open_url is given (a browser a test drives).
  std::function<std::expected<void, std::string>(const std::string&)> open_hook;
  int restarts = 0;
  FakeClipboard board;
};

inline vault::SessionPtr unlocked_session(const std::string& profile_id, bool sync_enabled = false) {
  store::Profile profile;
  profile.id = profile_id;
  profile.email = profile_id + "@example.com";
  profile.sync_enabled = sync_enabled;
  return vault::VaultSession::create(std::move(profile), *crypto::SymmetricKey::generate());
}

// An AppState over a temporary data directory with the fakes above.
struct AppWorld {
  tessary::test::TempDir dir;
  Runtime runtime{2, 2};
  FakeHost host;
  std::shared_ptr<ManualMonotonicClock> clock = std::make_shared<ManualMonotonicClock>();
  AppState state{dir.path(), AppConfig{}, runtime, host, clock};
  // Pending timers and tasks hold the state: stop them before it goes.
  ~AppWorld() { runtime.shutdown(); }
};

}  // namespace tessary::app::test
