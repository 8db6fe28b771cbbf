/*
 * Runs commands and plain jobs on a real Runtime and checks how and where they finish. A command
 * test hands spawn_command a call whose responder writes into an Answer on the test's own stack,
 * then blocks in Answer::wait until a pool thread has recorded the outcome. Only after that wait
 * are the Answer's fields read, without taking the lock. The Runtime tests post straight to the
 * two executors instead, using promises or shutdown to order the threads.
 */
#include "app/runtime.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <pthread.h>

#include <gtest/gtest.h>
#include <boost/asio/post.hpp>

namespace tessary::app {
namespace {

using nlohmann::json;

// Records the one answer and the thread that gave it.
struct Answer {
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<std::string> resolved;
  std::optional<json> rejected;
  std::thread::id thread;
  int count = 0;

  void wait() {
    std::unique_lock lock(mutex);
    // The count is tested before sleeping, so an answer that arrived before the wait is not
    // missed, and a spurious wakeup goes back to sleep.
    cv.wait(lock, [&] { return count > 0; });
  }
};

class RecordingResponder final : public CallResponder {
 public:
  explicit RecordingResponder(Answer& a) : a_(a) {}
  void resolve(std::string text) override {
    record([&] { a_.resolved = std::move(text); });
  }
  void reject(json error) override {
    record([&] { a_.rejected = std::move(error); });
  }

 private:
  template <class F>
  void record(F f) {
    // Held through the notification: the waiter cannot return, and so cannot destroy the Answer,
    // until notify_all is done and every field is written.
    std::scoped_lock lock(a_.mutex);
    f();
    a_.thread = std::this_thread::get_id();
    ++a_.count;
    a_.cv.notify_all();
  }
  // Not owned: the Answer must outlive the responder, which travels with the call.
  Answer& a_;
};

CommandCall call_with(Answer& a, json args = json::object()) {
  return CommandCall{"probe", std::move(args), "main", std::make_unique<RecordingResponder>(a)};
}

TEST(SpawnCommand, RunsOffTheCallingThreadAndResolvesWithCompactJson) {
  Runtime runtime(2, 1);
  Answer a;
  spawn_command(runtime, call_with(a, json{{"n", 2}}), [](const json& args) -> CommandOutcome {
    return json{{"double", args["n"].get<int>() * 2}};
  });
  a.wait();
  // Compared as exact text: 2 doubles to 4, and a space after the colon would already fail.
  EXPECT_EQ(a.resolved, R"({"double":4})");
  EXPECT_NE(a.thread, std::this_thread::get_id());
  EXPECT_EQ(a.count, 1);
}

TEST(SpawnCommand, AnswersNullForACommandWithoutResult) {
  Runtime runtime(1, 1);
  Answer a;
  spawn_command(runtime, call_with(a), [](const json&) -> CommandOutcome { return json(nullptr); });
  a.wait();
  EXPECT_EQ(a.resolved, "null");
}

TEST(SpawnCommand, RejectsWithTheErrorValue) {
  Runtime runtime(1, 1);
  Answer a;
  const json app_error{{"code", "LOCKED"}, {"message", "Cofre bloqueado"}};
  spawn_command(runtime, call_with(a), [&](const json&) -> CommandOutcome { return std::unexpected(app_error); });
  a.wait();
  EXPECT_FALSE(a.resolved.has_value());
  EXPECT_EQ(a.rejected, app_error);
}

TEST(SpawnCommand, AnExceptionBecomesATextRejection) {
  Runtime runtime(1, 1);
  Answer a;
  // The arguments default to an empty object, so at() throws out_of_range inside the command.
  spawn_command(runtime, call_with(a),
                [](const json& args) -> CommandOutcome { return json(args.at("missing").get<int>()); });
  a.wait();
  ASSERT_TRUE(a.rejected.has_value());
  EXPECT_TRUE(a.rejected->is_string());
}

TEST(SpawnCommand, AResultThatCannotBeWrittenIsRejectedWithTheWriterText) {
  Runtime runtime(1, 1);
  Answer a;
  // The byte 0xFF never occurs in UTF-8. The json value stores it unchecked and dump() throws, so
  // this failure comes after the command itself has succeeded.
  spawn_command(runtime, call_with(a), [](const json&) -> CommandOutcome { return json(std::string("\xff")); });
  a.wait();
  EXPECT_FALSE(a.resolved.has_value());
  ASSERT_TRUE(a.rejected.has_value());
  EXPECT_NE(a.rejected->get<std::string>().find("UTF-8"), std::string::npos);
}

TEST(Runtime, TheBlockingPoolRunsWhileEveryWorkerIsBusy) {
  Runtime runtime(1, 1);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> worker_done;
  boost::asio::post(runtime.executor(), [&] {
    released.wait();  // the only worker waits for the blocking pool
    worker_done.set_value();
  });
  boost::asio::post(runtime.blocking(), [&] { release.set_value(); });
  // If both pools shared the one thread, the release would sit queued behind the job waiting for
  // it, and this would time out.
  EXPECT_EQ(worker_done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(Runtime, ShutdownDropsQueuedJobsAndWaitsForTheRunningOne) {
  Runtime runtime(1, 1);
  std::atomic<int> ran{0};
  std::promise<void> started;
  boost::asio::post(runtime.executor(), [&] {
    started.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ++ran;
  });
  for (int i = 0; i < 50; ++i) boost::asio::post(runtime.executor(), [&] { ++ran; });
  // Without this wait, shutdown could come before the first job starts and drop it too, leaving
  // ran at 0.
  started.get_future().wait();
  runtime.shutdown();
  EXPECT_GE(ran.load(), 1);
  // All jobs together would make 51, the running one plus 50 queued behind it on the single
  // worker; fewer means some were dropped.
  EXPECT_LT(ran.load(), 51);
}

TEST(EmptyDispatcher, TakesNoCallAndLeavesItsResponder) {
  EmptyDispatcher d;
  Answer a;
  auto call = call_with(a);
  EXPECT_FALSE(d.dispatch(call));
  EXPECT_NE(call.responder, nullptr);
}

// Each pool's threads carry its name, so a thread list (ps -L, top -H, a
// debugger) tells a command's worker from a key derivation's.
TEST(Runtime, ThreadsAreNamedByTheirPool) {
  Runtime runtime(2, 1);
  auto name_on = [](auto executor) {
    // The promise lives on this stack frame; get() keeps the frame alive until the posted job has
    // set the name.
    std::promise<std::string> named;
    boost::asio::post(executor, [&named] {
      // Linux limits a thread name to 16 bytes with its terminator.
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      named.set_value(name);
    });
    return named.get_future().get();
  };
  EXPECT_EQ(name_on(runtime.executor()), "worker");
  EXPECT_EQ(name_on(runtime.blocking()), "blocking");
  runtime.shutdown();
}

}  // namespace
}  // namespace tessary::app
