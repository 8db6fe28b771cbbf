#include "app/state/app_state.h"

#include <algorithm>
#include <vector>

#include <openssl/crypto.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "app/config/config_file.h"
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

}  // namespace

const std::shared_ptr<const MonotonicClock>& system_monotonic_clock() {
  static const std::shared_ptr<const MonotonicClock> clock = std::make_shared<SystemMonotonicClock>();
  return clock;
}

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
      session_holder_(clock_),
      sync_coordinator_(host_, clock_) {}

AppState::~AppState() {
  // Their threads still use the state.
  hub_tasks_.stop_and_join();
  lan_listeners_.stop();
}

// --- configuration ------------------------------------------------------------

namespace {

// What the user reads when the settings cannot be saved: what blocks the
// save and where, with the system's own text kept for the log.
AppError config_save_failure(const std::filesystem::path& data_dir, const std::error_code& error) {
  log_target(kConfigLogTarget)->warn("config.json não foi salvo: {}", error.message());
  if (auto blocker = config_save_blocker(data_dir)) {
    return AppError::make("IO", "Não foi possível salvar as configurações: " + *blocker);
  }
  return AppError::make("IO", "Não foi possível salvar as configurações em “" + (data_dir / kConfigFileName).string() +
                                  "”: " + AppError::from_io_error(error).message);
}

}  // namespace

AppConfig AppState::config() const {
  std::shared_lock lock(config_mutex_);
  return config_;
}

AppResult<AppConfig> AppState::update_config(const std::function<void(AppConfig&)>& change) {
  std::unique_lock lock(config_mutex_);
  change(config_);
  // Saving under the write lock keeps concurrent changes in order, each
  // writing a record that holds all earlier ones.
  if (auto saved = config_.save(data_dir_); !saved)
    return std::unexpected(config_save_failure(data_dir_, saved.error()));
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

bool AppState::end_session() {
  const SessionHolder::Ended ended = session_holder_.end();
  clear_after_session(ended.epoch);
  return ended.was_unlocked;
}

void AppState::clear_after_session(std::uint64_t epoch) {
  hub_tasks_.stop();
  session_holder_.clear_cached_token();
  session_holder_.set_session_expired(false);
  discard_pending_logins(epoch);
  clear_clipboard_if_ours();
  sync_coordinator_.reset_post_unlock();
}

void AppState::lock() {
  if (end_session()) host_.emit("vault-locked", "null");
}

SessionMark AppState::install_session(vault::SessionPtr session) {
  if (!session) return SessionMark{.epoch = session_holder_.epoch(), .profile_id = std::nullopt};
  const auto current = this->session();
  // Another profile's session ends as a lock ends it; the page hears
  // "vault-locked" before the command that installs the new one answers.
  if (current && current->profile_id() != session->profile_id()) lock();
  return session_holder_.install(std::move(session));
}

std::optional<SessionMark> AppState::install_session_if(std::uint64_t epoch, const std::optional<std::string>& current,
                                                        vault::SessionPtr session) {
  auto installed = session_holder_.install_if(epoch, current, std::move(session));
  if (!installed) return std::nullopt;
  if (installed->ended_other) {
    clear_after_session(installed->mark.epoch);
    host_.emit("vault-locked", "null");
  }
  return std::move(installed->mark);
}

void AppState::set_pending_login(PendingLogin login) {
  login.epoch = session_holder_.epoch();
  *sign_ins_.login() = std::move(login);
}

void AppState::set_pending_sso_login(PendingSsoLogin login) {
  login.epoch = session_holder_.epoch();
  *sign_ins_.sso_login() = std::move(login);
}

void AppState::discard_pending_logins(std::uint64_t epoch) {
  if (sign_ins_.try_discard()) return;
  // A wizard step holds one: drop what was made before this lock once it lets go.
  boost::asio::post(runtime_.blocking(), [this, epoch] { sign_ins_.discard_made_before(epoch); });
}

void AppState::notify_lan_peers() {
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
  // Moved before every check, so a call that starts nothing still retires the old listener.
  const std::uint64_t generation = lan_listeners_.retire();
  auto store = this->store();
  if (!store || !store->is_postgres()) return;
  const AppConfig cfg = config();
  if (!cfg.storage) return;
  auto location = reveal_protected_url(*cfg.storage);
  if (!location) return;
  auto* pg = std::get_if<store::PostgresLocation>(&*location);
  if (pg == nullptr) return;
  lan_listeners_.start(generation, [this, generation, store = std::move(*store),
                                    url = std::move(pg->url)](const std::function<bool()>& retired) mutable {
    store::listen_lan_changes(
        store, url,
        [this, generation](const std::optional<store::LanChangeNotice>& notice) {
          return emit_vault_changed(generation, notice);
        },
        retired);
    crypto::wipe(url);
  });
}

bool AppState::emit_vault_changed(std::uint64_t generation, const std::optional<store::LanChangeNotice>& notice) {
  if (!lan_listeners_.current(generation)) return false;
  std::optional<std::string> profile_id;
  if (auto session = this->session()) profile_id = session->profile_id();
  if (notice && profile_id) {
    const auto expected = store::change_notice_mac(*profile_id, notice->nonce);
    // Constant time, whatever the position of a difference.
    if (CRYPTO_memcmp(expected.data(), notice->mac.data(), expected.size()) == 0) host_.emit("vault-changed", "null");
  }
  return true;
}

// --- clipboard ----------------------------------------------------------------------

AppResult<void> AppState::copy_to_clipboard(crypto::SecretText text) {
  // Remembered before the text is offered, so a copy that fails half-way is
  // still cleared when it reached the clipboard.
  const std::uint64_t generation = clipboard_.remember(platform::clipboard_digest(text.view()));
  auto offered = host_.clipboard().offer_secret(std::move(text));

  const std::uint32_t seconds = std::max(config().clipboard_clear_seconds, kMinClipboardSeconds);
  auto timer = std::make_shared<boost::asio::steady_timer>(runtime_.executor(), std::chrono::seconds(seconds));
  timer->async_wait([this, timer, generation](const boost::system::error_code& ec) {
    if (ec) return;
    if (clipboard_.generation() == generation) clear_clipboard_if_ours();
  });
  if (!offered) return std::unexpected(AppError::make("CLIPBOARD", offered.error()));
  return {};
}

void AppState::clear_clipboard_if_ours() {
  const auto digest = clipboard_.digest();
  if (!digest) return;
  host_.clipboard().clear_if_holds(*digest);
  clipboard_.forget(*digest);
}

}  // namespace tessary::app
