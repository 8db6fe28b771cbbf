#pragma once
// The first-start wizard's sign-ins in progress: the account sign-in kept
// until the wizard makes or opens the vault, and a single-sign-on sign-in
// waiting for its master password. Each slot has its own lock, taken only
// through LockedSlot; a step that needs both takes the single-sign-on slot
// first. A lock discards both, so no sign-in's keys outlive it.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "api/token.h"
#include "app/state/locked_slot.h"
#include "app/state/session_holder.h"
#include "crypto/secure_buffer.h"

namespace tessary::app {

// An account sign-in of the first-start wizard, kept until the wizard makes
// or opens the vault. Its key material wipes itself.
struct PendingLogin {
  std::string email;
  std::string tenant_slug;
  std::string server_url;
  std::string device_identifier;  // the one the sign-in was made with
  api::TokenResponse token;
  crypto::SecureBuffer key;     // 32 bytes
  crypto::SecureBuffer secret;  // the wizard's secret buffer
  std::uint64_t epoch = 0;      // the lock epoch it was made under (park)
};

// A single-sign-on sign-in waiting for its master password.
struct PendingSsoLogin {
  std::string email;
  std::string tenant_slug;
  std::string server_url;
  api::TokenResponse token;
  std::uint64_t epoch = 0;  // the lock epoch it was made under (park)
};

class PendingSignIns {
 public:
  explicit PendingSignIns(const SessionHolder& sessions) : sessions_(sessions) {}

  // Parks a sign-in under the current lock epoch. A lock that finds one busy
  // has it discarded as soon as its holder lets go, so no sign-in's keys
  // outlive a lock.
  void park(PendingLogin pending);
  void park(PendingSsoLogin pending);
  // Waited for on the blocking pool while a wizard step holds the slot.
  [[nodiscard]] LockedSlot<std::optional<PendingLogin>> login() { return {login_mutex_, login_}; }
  [[nodiscard]] LockedSlot<std::optional<PendingSsoLogin>> sso_login() { return {sso_login_mutex_, sso_login_}; }

  // Empties both slots at once; false, leaving a slot as it is, when a
  // wizard step holds it.
  [[nodiscard]] bool try_discard();
  // Empties the slots of sign-ins made before the lock of `epoch`; waits for
  // a step that holds one.
  void discard_made_before(std::uint64_t epoch);

 private:
  const SessionHolder& sessions_;
  std::mutex login_mutex_;
  std::optional<PendingLogin> login_;
  std::mutex sso_login_mutex_;
  std::optional<PendingSsoLogin> sso_login_;
};

}  // namespace tessary::app
