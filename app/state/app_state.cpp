#include "app/state/app_state.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

#include <openssl/crypto.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "app/config/storage_config.h"
#include "app/logging/logging.h"
#include "app/platform/autostart.h"
#include "app/shortcut_rules.h"
#include "crypto/wipe.h"

namespace tessary::app {
namespace {

class SystemMonotonicClock final : public MonotonicClock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
};

// Copied secrets stay at least this long, so a quick paste still works.
constexpr std::uint32_t kMinClipboardSeconds = 5;
// A token's expiry is capped so the instant stays representable.
constexpr std::int64_t kMaxTokenSeconds = 365LL * 24 * 3600;
constexpr auto kTokenMargin = std::chrono::seconds(60);

}  // namespace

// LAN listener threads: each ends within about a second of being retired.
struct AppState::Listeners {
  struct Running {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex;
  std::vector<Running> running;
  std::atomic<bool> stopping{false};
};

const std::shared_ptr<const MonotonicClock>& system_monotonic_clock() {
  static const std::shared_ptr<const MonotonicClock> clock = std::make_shared<SystemMonotonicClock>();
  return clock;
}

CachedAccessToken::CachedAccessToken(std::string profile, std::string text, MonotonicClock::time_point until)
    : profile_id(std::move(profile)), token(std::move(text)), expires(until) {}
CachedAccessToken::CachedAccessToken(CachedAccessToken&& other) noexcept
    : profile_id(std::move(other.profile_id)), token(std::move(other.token)), expires(other.expires) {}
CachedAccessToken& CachedAccessToken::operator=(CachedAccessToken&& other) noexcept {
  if (this != &other) {
    crypto::wipe(token);
    profile_id = std::move(other.profile_id);
    token = std::move(other.token);
    expires = other.expires;
  }
  return *this;
}
CachedAccessToken::~CachedAccessToken() { crypto::wipe(token); }

std::expected<void, std::string> AppHost::set_starts_with_session(bool enabled) {
  static const std::string minimized[] = {"--minimized"};
  return platform::set_autostart(enabled, minimized);
}

std::expected<void, std::string> AppHost::replace_global_shortcut(std::string_view, std::string_view next) {
  // Without a shortcut facility there is nothing to release: turning it off always works.
  if (next.empty()) return {};
  return std::unexpected(shortcut_failure_message(next, "atalhos globais indisponíveis neste ambiente"));
}

AppState::AppState(std::filesystem::path data_dir, AppConfig config, Runtime& runtime, AppHost& host,
                   std::shared_ptr<const MonotonicClock> clock, std::shared_ptr<const store::Clock> wall_clock)
    : data_dir_(std::move(data_dir)),
      runtime_(runtime),
      host_(host),
      clock_(clock ? std::move(clock) : system_monotonic_clock()),
      wall_clock_(wall_clock ? std::move(wall_clock) : store::system_wall_clock()),
      config_(std::move(config)),
      listeners_(std::make_unique<Listeners>()) {}

AppState::~AppState() {
  std::vector<std::unique_ptr<HubTask>> hubs;
  {
    std::scoped_lock lock(hub_mutex_);
    hubs = std::move(hubs_);
  }
  for (auto& hub : hubs) hub->stop();
  hubs.clear();  // each waits for its thread, which still uses the state
  stop_listeners();
}

// --- notifications hub -------------------------------------------------------------

void AppState::install_hub(std::unique_ptr<HubTask> hub) {
  std::vector<std::unique_ptr<HubTask>> ended;
  {
    std::scoped_lock lock(hub_mutex_);
    for (auto& old : hubs_) old->stop();
    for (auto it = hubs_.begin(); it != hubs_.end();) {
      if ((*it)->finished()) {
        ended.push_back(std::move(*it));
        it = hubs_.erase(it);
      } else {
        ++it;
      }
    }
    if (hub) hubs_.push_back(std::move(hub));
  }
  // Finished tasks are joined outside the lock.
}

void AppState::stop_hub() {
  std::scoped_lock lock(hub_mutex_);
  for (auto& hub : hubs_) hub->stop();
}

// --- configuration ------------------------------------------------------------

AppConfig AppState::config() const {
  std::shared_lock lock(config_mutex_);
  return config_;
}

AppResult<AppConfig> AppState::update_config(const std::function<void(AppConfig&)>& change) {
  std::unique_lock lock(config_mutex_);
  change(config_);
  // Saving under the write lock keeps concurrent changes in order, each
  // writing a record that holds all earlier ones.
  if (auto saved = config_.save(data_dir_); !saved) return std::unexpected(AppError::from_io_error(saved.error()));
  return config_;
}

std::string AppState::server_url_or_default(const std::optional<std::string>& url) const {
  if (url) return *url;
  return config().account_server_url;
}

// --- store --------------------------------------------------------------------

AppResult<store::Store> AppState::require_store() const {
  std::shared_lock lock(store_mutex_);
  if (!store_) return std::unexpected(AppError::make("NO_STORAGE", "Banco de dados não configurado"));
  return *store_;
}

std::optional<store::Store> AppState::store() const {
  std::shared_lock lock(store_mutex_);
  return store_;
}

std::optional<store::Store> AppState::take_store() {
  std::unique_lock lock(store_mutex_);
  return std::exchange(store_, std::nullopt);
}

void AppState::install_store(store::Store store) {
  std::optional<store::Store> old;
  {
    std::unique_lock lock(store_mutex_);
    old = std::exchange(store_, std::move(store));
  }
  // The old pool goes with its last copy, outside the lock.
}

// --- session ------------------------------------------------------------------

AppResult<vault::SessionPtr> AppState::require_session() const {
  std::shared_lock lock(session_mutex_);
  if (!session_) return std::unexpected(AppError::locked());
  return session_;
}

vault::SessionPtr AppState::session() const {
  std::shared_lock lock(session_mutex_);
  return session_;
}

bool AppState::end_session() {
  // The epoch moves first, so every task started under the old one sees at
  // its next check that it is stale.
  const std::uint64_t epoch = lock_epoch.fetch_add(1) + 1;
  bool was_unlocked = false;
  {
    std::unique_lock lock(session_mutex_);
    vault::SessionPtr old = std::move(session_);
    session_.reset();
    was_unlocked = old != nullptr;
    // Dropped under the lock: when nobody else holds it, its keys are wiped
    // before the slot is seen empty.
    old.reset();
  }
  clear_after_session(epoch);
  return was_unlocked;
}

void AppState::clear_after_session(std::uint64_t epoch) {
  stop_hub();
  clear_cached_token();
  session_expired.store(false);
  discard_pending_logins(epoch);
  clear_clipboard_if_ours();
  post_unlock_started.store(false);
}

void AppState::lock() {
  if (end_session()) host_.emit("vault-locked", "null");
}

SessionMark AppState::install_session(vault::SessionPtr session) {
  SessionMark mark{.epoch = lock_epoch.load(), .profile_id = std::nullopt};
  if (!session) return mark;
  const auto current = this->session();
  // Another profile's session ends as a lock ends it; the page hears
  // "vault-locked" before the command that installs the new one answers.
  if (current && current->profile_id() != session->profile_id()) lock();
  std::unique_lock lock(session_mutex_);
  mark = SessionMark{.epoch = lock_epoch.load(), .profile_id = session->profile_id()};
  session_ = std::move(session);
  return mark;
}

std::optional<SessionMark> AppState::install_session_if(std::uint64_t epoch, const std::optional<std::string>& current,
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
    if (ends_other ? !lock_epoch.compare_exchange_strong(expected, epoch + 1) : lock_epoch.load() != epoch)
      return std::nullopt;
    old = std::exchange(session_, std::move(session));
  }
  old.reset();
  const std::uint64_t installed = ends_other ? epoch + 1 : epoch;
  if (ends_other) {
    clear_after_session(installed);
    host_.emit("vault-locked", "null");
  }
  return SessionMark{.epoch = installed, .profile_id = profile_id};
}

void AppState::set_pending_login(PendingLogin login) {
  login.epoch = lock_epoch.load();
  std::scoped_lock lock(pending_login_mutex);
  pending_login = std::move(login);
}

void AppState::set_pending_sso_login(PendingSsoLogin login) {
  login.epoch = lock_epoch.load();
  std::scoped_lock lock(pending_sso_login_mutex);
  pending_sso_login = std::move(login);
}

void AppState::discard_pending_logins(std::uint64_t epoch) {
  bool busy = false;
  if (std::unique_lock lock(pending_login_mutex, std::try_to_lock); lock.owns_lock()) {
    pending_login.reset();
  } else {
    busy = true;
  }
  if (std::unique_lock lock(pending_sso_login_mutex, std::try_to_lock); lock.owns_lock()) {
    pending_sso_login.reset();
  } else {
    busy = true;
  }
  if (!busy) return;
  // A wizard step holds one: drop what was made before this lock once it lets go.
  boost::asio::post(runtime_.blocking(), [this, epoch] {
    {
      std::scoped_lock lock(pending_login_mutex);
      if (pending_login && pending_login->epoch < epoch) pending_login.reset();
    }
    std::scoped_lock lock(pending_sso_login_mutex);
    if (pending_sso_login && pending_sso_login->epoch < epoch) pending_sso_login.reset();
  });
}

void AppState::notify_vault_changed() {
  auto store = this->store();
  if (!store || !store->is_postgres()) return;
  auto session = this->session();
  if (!session) return;
  boost::asio::post(runtime_.blocking(), [store = std::move(*store), profile_id = session->profile_id()] {
    store::notify_lan_peers(store, profile_id);
  });
}

// --- store connection -----------------------------------------------------------

AppResult<std::optional<store::Store>> AppState::connect_configured_store() {
  const AppConfig first = config();
  if (!first.storage) return std::optional<store::Store>{};
  auto location = reveal_protected_url(*first.storage);
  if (!location) return std::unexpected(AppError::make("STORAGE_CONFIG", location.error()));
  if (auto mended = mended_display(*first.storage, *location)) {
    // Rewritten only while the file still names this storage.
    (void)update_config([&](AppConfig& c) {
      if (c.storage == first.storage) c.storage = std::move(*mended);
    });
  }
  auto opened = store::Store::open(*location, wall_clock_);
  if (auto* pg = std::get_if<store::PostgresLocation>(&*location)) crypto::wipe(pg->url);
  if (!opened) return std::unexpected(AppError::from_store_error(opened.error()));
  const AppConfig second = config();
  opened->set_attachments_folder(
      second.attachments_folder ? std::optional<std::filesystem::path>(*second.attachments_folder) : std::nullopt);
  install_store(*opened);
  return std::optional<store::Store>(std::move(*opened));
}

void AppState::start_lan_listener() {
  // Bumped before every check, so a call that starts nothing still retires the old listener.
  const std::uint64_t generation = lan_listener_generation.fetch_add(1) + 1;
  auto store = this->store();
  if (!store || !store->is_postgres()) return;
  const AppConfig cfg = config();
  if (!cfg.storage) return;
  auto location = reveal_protected_url(*cfg.storage);
  if (!location) return;
  auto* pg = std::get_if<store::PostgresLocation>(&*location);
  if (pg == nullptr) return;

  std::scoped_lock lock(listeners_->mutex);
  if (listeners_->stopping.load()) return;
  auto& running = listeners_->running;
  for (auto it = running.begin(); it != running.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = running.erase(it);
    } else {
      ++it;
    }
  }
  auto done = std::make_shared<std::atomic<bool>>(false);
  running.push_back(
      {std::thread([this, generation, done, store = std::move(*store), url = std::move(pg->url)]() mutable {
         store::listen_lan_changes(
             store, url,
             [this, generation](const std::optional<store::LanChangeNotice>& notice) {
               return emit_vault_changed(generation, notice);
             },
             [this, generation] {
               return listeners_->stopping.load() || lan_listener_generation.load() != generation;
             });
         crypto::wipe(url);
         done->store(true);
       }),
       done});
}

void AppState::stop_listeners() {
  std::vector<Listeners::Running> running;
  {
    std::scoped_lock lock(listeners_->mutex);
    listeners_->stopping.store(true);
    running = std::move(listeners_->running);
  }
  for (auto& r : running) r.thread.join();
}

bool AppState::emit_vault_changed(std::uint64_t generation, const std::optional<store::LanChangeNotice>& notice) {
  if (lan_listener_generation.load() != generation) return false;
  std::optional<std::string> profile_id;
  if (auto session = this->session()) profile_id = session->profile_id();
  if (notice && profile_id) {
    const auto expected = store::change_notice_mac(*profile_id, notice->nonce);
    // Constant time, whatever the position of a difference.
    if (CRYPTO_memcmp(expected.data(), notice->mac.data(), expected.size()) == 0) host_.emit("vault-changed", "null");
  }
  return true;
}

// --- access token cache -----------------------------------------------------------

std::optional<std::string> AppState::valid_cached_token(std::string_view profile_id) const {
  std::scoped_lock lock(token_mutex_);
  if (!cached_access_token_ || cached_access_token_->profile_id != profile_id) return std::nullopt;
  if (cached_access_token_->expires <= clock_->now() + kTokenMargin) return std::nullopt;
  return cached_access_token_->token;
}

CachedAccessToken AppState::token_entry(std::string profile_id, std::string token, std::int64_t expires_in) const {
  const std::int64_t seconds = std::clamp<std::int64_t>(expires_in, 60, kMaxTokenSeconds);
  return {std::move(profile_id), std::move(token), clock_->now() + std::chrono::seconds(seconds)};
}

void AppState::cache_access_token(std::string profile_id, std::string token, std::int64_t expires_in) {
  CachedAccessToken entry = token_entry(std::move(profile_id), std::move(token), expires_in);
  std::scoped_lock lock(token_mutex_);
  cached_access_token_ = std::move(entry);
}

bool AppState::cache_access_token_for(const SessionMark& mark, std::string token, std::int64_t expires_in) {
  if (!mark.profile_id) return false;
  CachedAccessToken entry = token_entry(*mark.profile_id, std::move(token), expires_in);
  // A lock moves the epoch before it takes the slot's write lock and empties
  // the cache only after that: a write that passed this check under the read
  // lock is done before the lock empties the cache, one that comes later
  // sees the moved epoch.
  std::shared_lock session_guard(session_mutex_);
  if (lock_epoch.load() != mark.epoch || !session_ || session_->profile_id() != *mark.profile_id) return false;
  std::scoped_lock guard(token_mutex_);
  cached_access_token_ = std::move(entry);
  return true;
}

void AppState::clear_cached_token() {
  std::optional<CachedAccessToken> old;
  std::scoped_lock lock(token_mutex_);
  old = std::move(cached_access_token_);
  cached_access_token_.reset();
}

// --- clipboard ----------------------------------------------------------------------

AppResult<void> AppState::copy_to_clipboard(crypto::SecretText text) {
  // Remembered before the text is offered, so a copy that fails half-way is
  // still cleared when it reached the clipboard.
  const auto digest = platform::clipboard_digest(text.view());
  {
    std::scoped_lock lock(clipboard_mutex_);
    clipboard_hash_ = digest;
  }
  const std::uint64_t generation = clipboard_generation.fetch_add(1) + 1;
  auto offered = host_.clipboard().offer_secret(std::move(text));

  const std::uint32_t seconds = std::max(config().clipboard_clear_seconds, kMinClipboardSeconds);
  auto timer = std::make_shared<boost::asio::steady_timer>(runtime_.executor(), std::chrono::seconds(seconds));
  timer->async_wait([this, timer, generation](const boost::system::error_code& ec) {
    if (ec) return;
    if (clipboard_generation.load() == generation) clear_clipboard_if_ours();
  });
  if (!offered) return std::unexpected(AppError::make("CLIPBOARD", offered.error()));
  return {};
}

void AppState::clear_clipboard_if_ours() {
  std::optional<platform::ClipboardDigest> digest;
  {
    std::scoped_lock lock(clipboard_mutex_);
    digest = clipboard_hash_;
  }
  if (!digest) return;
  host_.clipboard().clear_if_holds(*digest);
  std::scoped_lock lock(clipboard_mutex_);
  // A copy made meanwhile keeps its own digest.
  if (clipboard_hash_ == digest) clipboard_hash_.reset();
}

}  // namespace tessary::app
