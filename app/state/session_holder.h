#pragma once
// SessionHolder: the unlocked session, the lock epoch every lock moves, and
// the access token cached for the session's profile. The epoch moves before
// the slot is emptied and the cache is emptied after it, so a task that
// noted the epoch before a wait sees at its next check whether a lock came
// in between, and a token it fetched meanwhile is never cached.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "app/error.h"
#include "app/state/monotonic_clock.h"
#include "crypto/secret_text.h"
#include "vault/session.h"

namespace tessary::app {

// Which session was unlocked, as seen before a wait: the lock epoch (read
// first) and the installed profile (none when locked).
struct SessionMark {
  std::uint64_t epoch = 0;
  std::optional<std::string> profile_id;
  bool operator==(const SessionMark&) const = default;
};

// The access token cached for one profile; its text wipes itself when
// replaced or dropped.
struct CachedAccessToken {
  std::string profile_id;
  crypto::SecretText token;
  MonotonicClock::time_point expires;
};

class SessionHolder {
 public:
  explicit SessionHolder(std::shared_ptr<const MonotonicClock> clock);

  // "LOCKED" "O cofre está bloqueado" when no vault is unlocked.
  [[nodiscard]] AppResult<vault::SessionPtr> require() const;
  [[nodiscard]] vault::SessionPtr current() const;
  [[nodiscard]] std::uint64_t epoch() const { return lock_epoch_.load(); }
  // The epoch, then the installed profile.
  [[nodiscard]] SessionMark mark() const;
  // The mark of `session` while it is the installed one; none once it is not.
  [[nodiscard]] std::optional<SessionMark> mark_of(const vault::VaultSession& session) const;

  struct Ended {
    std::uint64_t epoch = 0;  // the epoch the lock moved to
    bool was_unlocked = false;
  };
  // Moves the epoch, then empties the slot; the old session is dropped under
  // the slot's lock, so its keys are wiped before the slot is seen empty
  // unless a running task still holds it.
  Ended end();
  // Puts `session` in the slot under the current epoch (the caller has ended
  // another profile's session first).
  SessionMark install(vault::SessionPtr session);

  struct Installed {
    SessionMark mark;
    bool ended_other = false;  // another profile's session was in the slot; the epoch moved
  };
  // Installs `session` only while the epoch is still `epoch` and the
  // installed profile still `current`, both checked under the slot's write
  // lock; ending another profile's session moves the epoch in the same step.
  // None otherwise, and `session` is dropped.
  [[nodiscard]] std::optional<Installed> install_if(std::uint64_t epoch, const std::optional<std::string>& current,
                                                    vault::SessionPtr session);
  // Replaces the session of `profile_id` with `next` (same profile, renewed
  // sign-in) only while that profile is still unlocked and the epoch is
  // still `epoch`, checked under the slot's write lock; false otherwise, and
  // `next` is dropped.
  [[nodiscard]] bool replace(const std::string& profile_id, std::uint64_t epoch, vault::SessionPtr next);

  // --- access token ---------------------------------------------------------
  // A copy of the cached token of `profile_id` while it has more than 60 s left.
  [[nodiscard]] std::optional<crypto::SecretText> valid_cached_token(std::string_view profile_id) const;
  // Caches a token for `profile_id` for max(expires_in, 60) seconds (capped).
  // Unconditional: for a cache no lock can reach meanwhile (tests seed it).
  void cache_access_token(std::string profile_id, crypto::SecretText token, std::int64_t expires_in);
  // As cache_access_token, but only while `mark` still holds: the lock epoch
  // unchanged and its profile unlocked, checked under the slot's lock, which
  // a lock takes before it empties the cache. So a token answered after a
  // lock is never cached. False when refused.
  bool cache_access_token_for(const SessionMark& mark, crypto::SecretText token, std::int64_t expires_in);
  void clear_cached_token();

  // Whether the account server refused the session's refresh token; a lock
  // and a new sign-in clear it.
  [[nodiscard]] bool session_expired() const { return session_expired_.load(); }
  void set_session_expired(bool expired) { session_expired_.store(expired); }

 private:
  [[nodiscard]] CachedAccessToken token_entry(std::string profile_id, crypto::SecretText token,
                                              std::int64_t expires_in) const;

  const std::shared_ptr<const MonotonicClock> clock_;
  std::atomic<std::uint64_t> lock_epoch_{0};
  std::atomic<bool> session_expired_{false};
  mutable std::shared_mutex session_mutex_;
  vault::SessionPtr session_;
  mutable std::mutex token_mutex_;
  std::optional<CachedAccessToken> cached_access_token_;
};

}  // namespace tessary::app
