#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::app {

// The page's event subscriptions. Used on the shell's main thread only.
class EventListeners {
 public:
  // Registers a page-side handler; nullopt label means events from any target.
  // Returns the listener id the page later passes to `remove`.
  std::uint32_t add(std::string event, std::optional<std::string> window_label, std::uint32_t handler);
  // False when no listener of that event has that id.
  bool remove(std::string_view event, std::uint32_t id);
  // Handlers due for an event: every "any" listener, and when the event is
  // addressed to a window, the listeners of that window's label too.
  std::vector<std::uint32_t> handlers_for(std::string_view event, const std::optional<std::string>& addressed_to) const;
  void clear() { listeners_.clear(); }
  std::size_t size() const { return listeners_.size(); }

 private:
  struct Listener {
    std::uint32_t id;
    std::string event;
    std::optional<std::string> window_label;
    std::uint32_t handler;
  };
  std::vector<Listener> listeners_;
  std::uint32_t next_id_ = 1;
};

}  // namespace tessary::app
