/*
 * Ends and replaces the unlocked session, clears what belonged to it, and carries change notices
 * between the computers of a PostgreSQL workspace. A lock takes the session out first, and the
 * epoch this gives then tells which pending sign-ins predate it; the window hears of the lock only
 * after that clean-up. Notices go out from a task on the blocking pool and come in through a
 * listener whose generation number shows whether a newer one has replaced it.
 */
#include "app/state/app_state.h"

#include <variant>

#include <openssl/crypto.h>

#include <boost/asio/post.hpp>

#include "app/config/storage_config.h"
#include "app/logging/logging.h"
#include "app/platform/autostart.h"
#include "app/shortcut_rules.h"

namespace tessary::app {
namespace {

class SystemMonotonicClock final : public MonotonicClock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

const std::shared_ptr<const MonotonicClock>& system_monotonic_clock() {
  // Made on the first call and shared from then on; the language runs this initialization once
  // even when threads race to it.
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

// Members are built in declaration order, so later parts can be given earlier ones, as the store
// slot is given the configuration. A null clock falls back to the system's; the parts take the
// member `clock_`, as the parameter has been moved from.
AppState::AppState(std::filesystem::path data_dir, AppConfig config, Runtime& runtime, AppHost& host,
                   std::shared_ptr<const MonotonicClock> clock, std::shared_ptr<const store::Clock> wall_clock)
    : data_folder_(std::move(data_dir)),
      runtime_(runtime),
      host_(host),
      clock_(clock ? std::move(clock) : system_monotonic_clock()),
      wall_clock_(wall_clock ? std::move(wall_clock) : store::system_wall_clock()),
      config_(data_folder_.path(), std::move(config)),
      store_slot_(config_, wall_clock_),
      sessions_(clock_),
      sync_coordinator_(host_, clock_),
      sign_ins_(sessions_),
      clipboard_(host_, runtime_, config_),
      kept_notices_(host_) {}

AppState::~AppState() {
  // Their threads still use the state.
  hub_tasks_.stop_and_join();
  lan_listeners_.stop();
}

// --- session ------------------------------------------------------------------

namespace {
constexpr std::string_view kLockLogTarget = "tessary_desktop_lib::state";
}  // namespace

// The clean-up runs even when nothing was unlocked, so pending sign-ins and a copied secret go on
// such a lock too.
bool AppState::end_session() {
  const SessionHolder::Ended ended = sessions_.end();
  clear_after_session(ended.epoch);
  return ended.was_unlocked;
}

void AppState::clear_after_session(std::uint64_t epoch) {
  // Only signals the tasks; joining here would make a lock wait for their threads.
  hub_tasks_.stop();
  sessions_.clear_cached_token();
  sessions_.set_session_expired(false);
  discard_pending_logins(epoch);
  clipboard_.clear_if_ours();
  sync_coordinator_.reset_post_unlock();
}

bool AppState::lock(LockCause cause) {
  if (!end_session()) return false;
  locked(cause);
  return true;
}

void AppState::locked(LockCause cause) {
  log_target(kLockLogTarget)->info("cofre bloqueado: {}", lock_cause_text(cause));
  host_.emit("vault-locked", "null");
  host_.end_page();
}

SessionMark AppState::install_session(vault::SessionPtr session) {
  // A null session changes nothing: the mark has the current epoch and no profile.
  if (!session) return SessionMark{.epoch = sessions_.epoch(), .profile_id = std::nullopt};
  // A new session of the same profile replaces the old one without a lock, so the clipboard, hub
  // tasks and pending sign-ins are left alone.
  const auto current = sessions_.current();
  // Another profile's session ends as a lock ends it; the page hears
  // "vault-locked" before the command that installs the new one answers.
  if (current && current->profile_id() != session->profile_id()) lock(LockCause::other_profile);
  return sessions_.install(std::move(session));
}

std::optional<SessionMark> AppState::install_session_if(std::uint64_t epoch, const std::optional<std::string>& current,
                                                        vault::SessionPtr session) {
  auto installed = sessions_.install_if(epoch, current, std::move(session));
  if (!installed) return std::nullopt;
  if (installed->ended_other) {
    // The new session is already in place, so its token must be cached after this function
    // returns, or this clean-up would drop it.
    clear_after_session(installed->mark.epoch);
    locked(LockCause::other_profile);
  }
  return std::move(installed->mark);
}

void AppState::discard_pending_logins(std::uint64_t epoch) {
  if (sign_ins_.try_discard()) return;
  // A wizard step holds one: drop what was made before this lock once it lets go.
  boost::asio::post(runtime_.blocking(), [this, epoch] { sign_ins_.discard_made_before(epoch); });
}

void AppState::notify_lan_peers() {
  auto store = store_slot_.current();
  if (!store || !store->is_postgres()) return;
  auto session = sessions_.current();
  if (!session) return;
  // The task owns its store handle and profile id and does not look at the session again, so a
  // lock after this point does not cancel the notice.
  boost::asio::post(runtime_.blocking(), [store = std::move(*store), profile_id = session->profile_id()] {
    store::notify_lan_peers(store, profile_id);
  });
}

void AppState::start_lan_listener() {
  // Moved before every check, so a call that starts nothing still retires the old listener.
  const std::uint64_t generation = lan_listeners_.retire();
  auto store = store_slot_.current();
  if (!store || !store->is_postgres()) return;
  const AppConfig cfg = config_.current();
  if (!cfg.storage) return;
  auto location = reveal_protected_url(*cfg.storage);
  if (!location) return;
  auto* pg = std::get_if<store::PostgresLocation>(&*location);
  if (pg == nullptr) return;
  // The address holds the database password: the captured location wipes it
  // when the listener ends, and also when it never ran.
  lan_listeners_.start(generation, [this, generation, store = std::move(*store),
                                    address = std::move(*pg)](const std::function<bool()>& retired) {
    // Each notice is checked against the generation captured here; once a later start has retired
    // it, emit_vault_changed answers false.
    store::listen_lan_changes(
        store, address.url,
        [this, generation](const std::optional<store::LanChangeNotice>& notice) {
          return emit_vault_changed(generation, notice);
        },
        retired);
  });
}

bool AppState::emit_vault_changed(std::uint64_t generation, const std::optional<store::LanChangeNotice>& notice) {
  if (!lan_listeners_.current(generation)) return false;
  std::optional<std::string> profile_id;
  if (auto session = sessions_.current()) profile_id = session->profile_id();
  if (notice && profile_id) {
    // The code is computed from the unlocked profile's id and the notice's nonce, so a notice for
    // another profile does not match and is passed over, still with a result of true.
    const auto expected = store::change_notice_mac(*profile_id, notice->nonce);
    // Constant time, whatever the position of a difference.
    if (CRYPTO_memcmp(expected.data(), notice->mac.data(), expected.size()) == 0) host_.emit("vault-changed", "null");
  }
  return true;
}

}  // namespace tessary::app
