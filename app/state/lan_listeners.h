#pragma once
// LanListeners: the threads that listen for the change notices of the other
// computers of a workspace. Each start retires the listeners before it by
// moving the generation; a retired one ends within about a second.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessary::app {

class LanListeners {
 public:
  LanListeners() = default;
  ~LanListeners();  // stops and joins every thread
  LanListeners(const LanListeners&) = delete;
  LanListeners& operator=(const LanListeners&) = delete;

  // Retires every listener started so far; the new generation.
  std::uint64_t retire() { return generation_.fetch_add(1) + 1; }
  [[nodiscard]] std::uint64_t generation() const { return generation_.load(); }
  [[nodiscard]] bool current(std::uint64_t generation) const { return generation_.load() == generation; }

  // What a listener runs; it listens until `retired` answers true.
  using Body = std::function<void(const std::function<bool()>& retired)>;
  // Runs `body` on a thread of its own as the listener of `generation`;
  // joins the threads that ended. Nothing once stopping.
  void start(std::uint64_t generation, Body body);
  // Retires every listener for good and waits for each thread.
  void stop();

 private:
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<Running> running_;
};

}  // namespace tessary::app
