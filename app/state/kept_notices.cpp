/*
 * Appends outcomes to a short mutex-guarded queue and empties it into one JSON array, sending the
 * event and joining the text outside the lock.
 */
#include "app/state/kept_notices.h"

#include <utility>

namespace tessary::app {

void KeptNotices::keep(std::string notice_json) {
  {
    std::scoped_lock lock(mutex_);
    // With eight kept, a ninth pushes the oldest out.
    if (kept_.size() == kMaxKept) kept_.erase(kept_.begin());
    kept_.push_back(std::move(notice_json));
  }
  host_.emit("notice-kept", "null");
}

std::string KeptNotices::take_json() {
  std::vector<std::string> taken;
  {
    std::scoped_lock lock(mutex_);
    taken.swap(kept_);
  }
  std::string out = "[";
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (i > 0) out += ',';
    out += taken[i];
  }
  out += ']';
  return out;
}

}  // namespace tessary::app
