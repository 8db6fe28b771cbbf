/*
 * Runs commands on one thread pool and blocking jobs on another, with named threads that the
 * runtime creates and attaches itself. spawn_command runs a body on the workers and passes its
 * outcome, or its exception's text, to answer_call.
 */
#include "app/runtime.h"

#include <exception>

#include <boost/asio/post.hpp>

#include "app/platform/thread_name.h"

namespace tessary::app {

Runtime::Runtime(unsigned workers, unsigned blocking_threads) {
  start_threads(workers_, workers == 0 ? 1 : workers, "worker");
  start_threads(blocking_, blocking_threads == 0 ? 1 : blocking_threads, "blocking");
}

Runtime::~Runtime() { shutdown(); }

void Runtime::start_threads(boost::asio::thread_pool& pool, unsigned count, std::string_view name) {
  for (unsigned i = 0; i < count; ++i) {
    // name is a view captured by value; the constructor passes string literals, which outlive the
    // threads.
    threads_.emplace_back([&pool, name] {
      platform::name_this_thread(name);
      pool.attach();
    });
  }
}

void Runtime::shutdown() {
  // Both pools are stopped before any join, so threads leave without taking up queued jobs. The
  // joinable test makes a second call harmless, as when the destructor follows an explicit
  // shutdown.
  workers_.stop();
  blocking_.stop();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  workers_.join();
  blocking_.join();
}

std::function<void(std::function<void()>)> blocking_offload(Runtime& runtime) {
  // The returned function keeps a reference, so the runtime must outlive it.
  return [&runtime](std::function<void()> job) { boost::asio::post(runtime.blocking(), std::move(job)); };
}

void answer_call(CallResponder& responder, CommandOutcome outcome) {
  if (!outcome) {
    responder.reject(std::move(outcome.error()));
    return;
  }
  try {
    // dump() throws on text that is not valid UTF-8, which becomes a rejection.
    responder.resolve(outcome->dump());
  } catch (const nlohmann::json::exception& e) {
    responder.reject(e.what());
  }
}

void spawn_command(Runtime& runtime, CommandCall call, std::function<CommandOutcome(const nlohmann::json& args)> body) {
  boost::asio::post(runtime.executor(), [call = std::move(call), body = std::move(body)]() mutable {
    CommandOutcome outcome;
    try {
      outcome = body(call.args);
    } catch (const std::exception& e) {
      outcome = std::unexpected(nlohmann::json(e.what()));
    }
    answer_call(*call.responder, std::move(outcome));
  });
}

}  // namespace tessary::app
