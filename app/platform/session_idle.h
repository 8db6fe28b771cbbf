#pragma once
// How long the desktop session has had no input, and whether it is locked:
// what the background loop's auto-lock rules read every cycle.

#include <cstdint>
#include <memory>
#include <optional>

namespace tessary::app::platform {

class SessionIdle {
 public:
  virtual ~SessionIdle() = default;
  // Whole seconds since the last keyboard or pointer input of the session;
  // nothing when the desktop cannot tell. Called from one timer thread.
  [[nodiscard]] virtual std::optional<std::uint64_t> idle_seconds() = 0;
  // True when the session is known to be locked; false when unlocked or unknown.
  [[nodiscard]] virtual bool session_locked() = 0;
};

// Idle seconds between two readings of a 32-bit millisecond tick counter
// that wraps every 2^32 ms (about 49.7 days): (now - last) in unsigned
// 32-bit arithmetic, divided by 1000 and rounded down.
[[nodiscard]] constexpr std::uint64_t idle_seconds_from_ticks(std::uint32_t now_ms, std::uint32_t last_input_ms) {
  return static_cast<std::uint32_t>(now_ms - last_input_ms) / 1000u;
}

// The desktop's form: the X screensaver extension for the idle time, logind's
// LockedHint (else the session bus's screensaver) for the lock. Lives in the
// GTK shell; a facility missing at run time answers "unknown".
[[nodiscard]] std::unique_ptr<SessionIdle> make_desktop_session_idle();

}  // namespace tessary::app::platform
