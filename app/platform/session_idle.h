#pragma once
// What the background loop needs of the desktop session for auto-lock.

#include <cstdint>
#include <optional>

namespace tessary::app::platform {

class SessionIdle {
 public:
  virtual ~SessionIdle() = default;
  // Seconds since the user's last input; nothing when it cannot be read.
  [[nodiscard]] virtual std::optional<std::uint64_t> idle_seconds() = 0;
  // True while the desktop session is locked (or the input desktop is unavailable).
  [[nodiscard]] virtual bool session_locked() = 0;
};

}  // namespace tessary::app::platform
