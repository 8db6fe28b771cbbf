#pragma once

#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include "app/bridge/command_call.h"

namespace tessary::app {

// The shared asynchronous runtime: worker threads for commands and long-lived
// tasks, and a separate blocking pool for key derivation and file work, so a
// slow job never starves the workers. Its threads are named "worker" and
// "blocking".
class Runtime {
 public:
  Runtime(unsigned workers, unsigned blocking_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::thread_pool::executor_type executor() { return workers_.get_executor(); }
  boost::asio::thread_pool::executor_type blocking() { return blocking_.get_executor(); }

  // Stops the pools: queued jobs are dropped, running ones finish, then
  // every thread is joined. Used on exit.
  void shutdown();

 private:
  // Starts `count` threads that name themselves `name` and then serve `pool`.
  void start_threads(boost::asio::thread_pool& pool, unsigned count, std::string_view name);

  // Without threads of their own: the runtime's named threads attach to them.
  boost::asio::thread_pool workers_{0};
  boost::asio::thread_pool blocking_{0};
  std::vector<std::thread> threads_;
};

// Hands each job to the blocking pool (the form the vault's rules take, so
// they can run a slow part beside the calling thread's own).
[[nodiscard]] std::function<void(std::function<void()>)> blocking_offload(Runtime& runtime);

// Runs `body` with the call's arguments on the runtime's workers and answers
// the call with its outcome; an exception from the body becomes a rejection.
void spawn_command(Runtime& runtime, CommandCall call, std::function<CommandOutcome(const nlohmann::json& args)> body);

}  // namespace tessary::app
