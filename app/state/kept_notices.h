#pragma once
// KeptNotices: outcomes the user must read that a command reaches after its
// own lock has reloaded the page. The page that asked is gone, so the answer
// would reach nobody; the command keeps the outcome here and the new page
// takes it. A notice names no secret: it outlives the lock.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "app/state/app_host.h"

namespace tessary::app {

class KeptNotices {
 public:
  explicit KeptNotices(AppHost& host) : host_(host) {}

  // Keeps one notice (a JSON object) and sends "notice-kept", so a page
  // already loaded takes it at once. Only the newest few are kept.
  void keep(std::string notice_json);
  // The notices kept, oldest first, as a JSON array; each is handed out once.
  [[nodiscard]] std::string take_json();

  static constexpr std::size_t kMaxKept = 8;

 private:
  AppHost& host_;
  std::mutex mutex_;
  std::vector<std::string> kept_;
};

}  // namespace tessary::app
