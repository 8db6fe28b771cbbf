/*
 * Whichever thread answers the call writes into a shared Answer under its mutex and wakes the test
 * blocked in wait. The responder shares ownership, so an answer arriving after a timed-out wait
 * still lands in live memory.
 */
#pragma once
// A command call whose one answer is recorded and can be waited for.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/bridge/command_call.h"

namespace tessary::app::commands::testing {

struct Answer {
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<std::string> resolved;
  std::optional<nlohmann::json> rejected;
  // Rises on resolve and reject alike, so a call answered twice shows as 2.
  int count = 0;

  // False when the limit passes unanswered; an answer that came before the wait ends it at once,
  // since the predicate is checked first.
  bool wait(std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, limit, [&] { return count > 0; });
  }
};

class RecordingResponder final : public CallResponder {
 public:
  explicit RecordingResponder(std::shared_ptr<Answer> a) : a_(std::move(a)) {}
  void resolve(std::string text) override {
    std::scoped_lock lock(a_->mutex);
    a_->resolved = std::move(text);
    ++a_->count;
    a_->cv.notify_all();
  }
  void reject(nlohmann::json error) override {
    std::scoped_lock lock(a_->mutex);
    a_->rejected = std::move(error);
    ++a_->count;
    a_->cv.notify_all();
  }

 private:
  std::shared_ptr<Answer> a_;
};

inline CommandCall call_of(std::string name, nlohmann::json args, const std::shared_ptr<Answer>& answer,
                           bool bytes_payload = false) {
  return CommandCall{std::move(name), std::move(args), "main", std::make_unique<RecordingResponder>(answer),
                     bytes_payload};
}

}  // namespace tessary::app::commands::testing
