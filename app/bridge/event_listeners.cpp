/*
 * Keeps the page's subscriptions in a list in order of registration and picks the handlers due for
 * an event.
 */
#include "app/bridge/event_listeners.h"

#include <algorithm>

namespace tessary::app {

std::uint32_t EventListeners::add(std::string event, std::optional<std::string> window_label, std::uint32_t handler) {
  // Ids only count up, and clear does not reset them, so a stale id does not soon match a newer
  // listener.
  const auto id = next_id_++;
  listeners_.push_back(Listener{id, std::move(event), std::move(window_label), handler});
  return id;
}

bool EventListeners::remove(std::string_view event, std::uint32_t id) {
  const auto removed = std::erase_if(listeners_, [&](const Listener& l) { return l.id == id && l.event == event; });
  return removed > 0;
}

std::vector<std::uint32_t> EventListeners::handlers_for(std::string_view event,
                                                        const std::optional<std::string>& addressed_to) const {
  std::vector<std::uint32_t> out;
  for (const auto& l : listeners_) {
    if (l.event != event) continue;
    // An event addressed to no window reaches only listeners without a label. A handler registered
    // twice is returned twice.
    if (!l.window_label || (addressed_to && *l.window_label == *addressed_to)) out.push_back(l.handler);
  }
  return out;
}

}  // namespace tessary::app
