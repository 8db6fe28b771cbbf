#include "app/state/session_holder.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace tessary::app {
namespace {

// A token's expiry is capped so the instant stays representable.
constexpr std::int64_t kMaxTokenSeconds = 365LL * 24 * 3600;
constexpr auto kTokenMargin = std::chrono::seconds(60);

}  // namespace

SessionHolder::SessionHolder(std::shared_ptr<const MonotonicClock> clock) : clock_(std::move(clock)) {}

AppResult<vault::SessionPtr> SessionHolder::require() const {
  std::shared_lock lock(session_mutex_);
  if (!session_) return std::unexpected(AppError::locked());
  return session_;
}

vault::SessionPtr SessionHolder::current() const {
  std::shared_lock lock(session_mutex_);
  return session_;
}

SessionMark SessionHolder::mark() const {
  SessionMark mark{.epoch = lock_epoch_.load(), .profile_id = std::nullopt};
  if (auto now = current()) mark.profile_id = now->profile_id();
  return mark;
}

std::optional<SessionMark> SessionHolder::mark_of(const vault::VaultSession& session) const {
  // The epoch first: a lock in between then shows as a moved epoch.
  SessionMark mark{.epoch = lock_epoch_.load(), .profile_id = std::nullopt};
  std::shared_lock guard(session_mutex_);
  if (session_.get() != &session) return std::nullopt;
  mark.profile_id = session.profile_id();
  return mark;
}

SessionHolder::Ended SessionHolder::end() {
  // The epoch moves first, so every task started under the old one sees at
  // its next check that it is stale.
  const std::uint64_t epoch = lock_epoch_.fetch_add(1) + 1;
  std::unique_lock lock(session_mutex_);
  vault::SessionPtr old = std::move(session_);
  session_.reset();
  const bool was_unlocked = old != nullptr;
  // Dropped under the lock: when nobody else holds it, its keys are wiped
  // before the slot is seen empty.
  old.reset();
  return {.epoch = epoch, .was_unlocked = was_unlocked};
}

SessionMark SessionHolder::install(vault::SessionPtr session) {
  std::unique_lock lock(session_mutex_);
  SessionMark mark{.epoch = lock_epoch_.load(), .profile_id = session->profile_id()};
  session_ = std::move(session);
  return mark;
}

std::optional<SessionHolder::Installed> SessionHolder::install_if(std::uint64_t epoch,
                                                                  const std::optional<std::string>& current,
                                                                  vault::SessionPtr session) {
  if (!session) return std::nullopt;
  vault::SessionPtr old;
  bool ends_other = false;
  const std::string profile_id = session->profile_id();
  {
    std::unique_lock guard(session_mutex_);
    const std::optional<std::string> now = session_ ? std::optional<std::string>(session_->profile_id()) : std::nullopt;
    if (now != current) return std::nullopt;
    ends_other = now && *now != profile_id;
    // Ending another profile's session moves the epoch, in the same step as
    // the check, so a lock that came first wins.
    std::uint64_t expected = epoch;
    if (ends_other ? !lock_epoch_.compare_exchange_strong(expected, epoch + 1) : lock_epoch_.load() != epoch)
      return std::nullopt;
    old = std::exchange(session_, std::move(session));
  }
  old.reset();
  const std::uint64_t installed = ends_other ? epoch + 1 : epoch;
  return Installed{.mark = {.epoch = installed, .profile_id = profile_id}, .ended_other = ends_other};
}

bool SessionHolder::replace(const std::string& profile_id, std::uint64_t epoch, vault::SessionPtr next) {
  vault::SessionPtr previous;
  {
    std::unique_lock guard(session_mutex_);
    if (lock_epoch_.load() != epoch || !session_ || session_->profile_id() != profile_id) return false;
    previous = std::exchange(session_, std::move(next));
  }
  // The old session's keys are wiped here, outside the slot's lock, unless
  // a running task still holds it.
  return true;
}

// --- access token cache -----------------------------------------------------------

std::optional<crypto::SecretText> SessionHolder::valid_cached_token(std::string_view profile_id) const {
  std::scoped_lock lock(token_mutex_);
  if (!cached_access_token_ || cached_access_token_->profile_id != profile_id) return std::nullopt;
  if (cached_access_token_->expires <= clock_->now() + kTokenMargin) return std::nullopt;
  return cached_access_token_->token.clone();
}

CachedAccessToken SessionHolder::token_entry(std::string profile_id, crypto::SecretText token,
                                             std::int64_t expires_in) const {
  const std::int64_t seconds = std::clamp<std::int64_t>(expires_in, 60, kMaxTokenSeconds);
  return {std::move(profile_id), std::move(token), clock_->now() + std::chrono::seconds(seconds)};
}

void SessionHolder::cache_access_token(std::string profile_id, crypto::SecretText token, std::int64_t expires_in) {
  CachedAccessToken entry = token_entry(std::move(profile_id), std::move(token), expires_in);
  std::scoped_lock lock(token_mutex_);
  cached_access_token_ = std::move(entry);
}

bool SessionHolder::cache_access_token_for(const SessionMark& mark, crypto::SecretText token, std::int64_t expires_in) {
  if (!mark.profile_id) return false;
  CachedAccessToken entry = token_entry(*mark.profile_id, std::move(token), expires_in);
  // A lock moves the epoch before it takes the slot's write lock and empties
  // the cache only after that: a write that passed this check under the read
  // lock is done before the lock empties the cache, one that comes later
  // sees the moved epoch.
  std::shared_lock session_guard(session_mutex_);
  if (lock_epoch_.load() != mark.epoch || !session_ || session_->profile_id() != *mark.profile_id) return false;
  std::scoped_lock guard(token_mutex_);
  cached_access_token_ = std::move(entry);
  return true;
}

void SessionHolder::clear_cached_token() {
  std::optional<CachedAccessToken> old;
  std::scoped_lock lock(token_mutex_);
  old = std::move(cached_access_token_);
  cached_access_token_.reset();
}

}  // namespace tessary::app
