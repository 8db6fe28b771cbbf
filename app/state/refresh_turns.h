#pragma once
// RefreshTurns: one access-token refresh at a time (the turn is held across
// the refresh, on the blocking pool), and the profile whose rotated refresh
// token a failed save left only in its session.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace tessary::app {

class RefreshTurns {
 public:
  // Waits for the turn, then runs the hook (set_hook).
  [[nodiscard]] std::unique_lock<std::mutex> take_turn() {
    std::unique_lock turn(turn_);
    std::function<void()> hook;
    {
      std::scoped_lock lock(mutex_);
      hook = hook_;
    }
    if (hook) hook();
    return turn;
  }
  // Runs when a refresh has its turn, before it looks at the cache again;
  // none in the program. Tests move the state there (a lock while a caller
  // waited for its turn).
  void set_hook(std::function<void()> hook) {
    std::scoped_lock lock(mutex_);
    hook_ = std::move(hook);
  }

  void mark_unsaved(std::string profile_id) {
    std::scoped_lock lock(mutex_);
    unsaved_profile_id_ = std::move(profile_id);
  }
  [[nodiscard]] bool unsaved(const std::string& profile_id) const {
    std::scoped_lock lock(mutex_);
    return unsaved_profile_id_ == profile_id;
  }
  // The profile's token is stored now; a mark set for another since stays.
  void saved(const std::string& profile_id) {
    std::scoped_lock lock(mutex_);
    if (unsaved_profile_id_ == profile_id) unsaved_profile_id_.reset();
  }

 private:
  std::mutex turn_;
  mutable std::mutex mutex_;
  std::function<void()> hook_;
  std::optional<std::string> unsaved_profile_id_;  // its session holds a token the store lacks
};

}  // namespace tessary::app
