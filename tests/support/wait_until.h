#pragma once
// Waits for a state another thread reaches and that gives no notice of its
// own: looks every millisecond, up to a limit, and says whether it came.

#include <chrono>
#include <thread>

namespace tessary::test {

template <class Condition>
[[nodiscard]] bool wait_until(Condition&& reached, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!reached()) {
    if (std::chrono::steady_clock::now() >= until) return reached();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace tessary::test
