#pragma once
// AppState: the one process-wide state behind every command, handler and
// long-lived task, composed of parts that each keep their own lock: the
// session holder (session, lock epoch, token cache), the sync coordinator,
// the wizard's pending sign-ins, the hub tasks and the LAN listeners. No
// operation holds two locks at once, except where a comment says so.
// Operations that touch the disk, the database or the network are blocking:
// run them on the runtime's blocking pool, never on the main thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "api/token.h"
#include "app/config/app_config.h"
#include "app/error.h"
#include "app/platform/clipboard.h"
#include "app/runtime.h"
#include "app/state/app_host.h"
#include "app/state/cep_services.h"
#include "app/state/clipboard_mark.h"
#include "app/state/hub_services.h"
#include "app/state/hub_tasks.h"
#include "app/state/lan_listeners.h"
#include "app/state/monotonic_clock.h"
#include "app/state/pending_sign_ins.h"
#include "app/state/refresh_turns.h"
#include "app/state/session_holder.h"
#include "app/state/sync_coordinator.h"
#include "app/state/sync_status.h"
#include "app/state/update_services.h"
#include "crypto/secure_buffer.h"
#include "store/lan_notices.h"
#include "store/records.h"
#include "store/store.h"
#include "vault/session.h"

namespace tessary::app {

class AppState {
 public:
  AppState(std::filesystem::path data_dir, AppConfig config, Runtime& runtime, AppHost& host,
           std::shared_ptr<const MonotonicClock> clock = system_monotonic_clock(),
           std::shared_ptr<const store::Clock> wall_clock = store::system_wall_clock());
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  [[nodiscard]] const std::filesystem::path& data_dir() const { return data_dir_; }
  [[nodiscard]] Runtime& runtime() { return runtime_; }
  [[nodiscard]] AppHost& host() { return host_; }
  [[nodiscard]] const MonotonicClock& clock() const { return *clock_; }
  [[nodiscard]] const std::shared_ptr<const store::Clock>& wall_clock() const { return wall_clock_; }

  // --- the parts ----------------------------------------------------------------
  [[nodiscard]] SessionHolder& session_holder() { return session_holder_; }
  [[nodiscard]] const SessionHolder& session_holder() const { return session_holder_; }
  [[nodiscard]] SyncCoordinator& sync_coordinator() { return sync_coordinator_; }
  [[nodiscard]] const SyncCoordinator& sync_coordinator() const { return sync_coordinator_; }
  [[nodiscard]] PendingSignIns& sign_ins() { return sign_ins_; }
  [[nodiscard]] HubTasks& hub_tasks() { return hub_tasks_; }
  [[nodiscard]] LanListeners& lan_listeners() { return lan_listeners_; }
  [[nodiscard]] const LanListeners& lan_listeners() const { return lan_listeners_; }

  // --- configuration --------------------------------------------------------
  [[nodiscard]] AppConfig config() const;
  // Applies `change` and saves the whole record while holding the write
  // lock; a failed save ("IO") keeps the change in memory.
  [[nodiscard]] AppResult<AppConfig> update_config(const std::function<void(AppConfig&)>& change);
  // `url` when present, else the configured accountServerUrl.
  [[nodiscard]] std::string server_url_or_default(const std::optional<std::string>& url) const;

  // --- postal-code lookup services --------------------------------------------
  [[nodiscard]] CepServices cep_services() const {
    std::scoped_lock lock(cep_services_mutex_);
    return cep_services_;
  }
  void set_cep_services(CepServices services) {
    std::scoped_lock lock(cep_services_mutex_);
    cep_services_ = std::move(services);
  }

  // --- self-updater ---------------------------------------------------------
  [[nodiscard]] UpdateServices update_services() const {
    std::scoped_lock lock(update_services_mutex_);
    return update_services_;
  }
  void set_update_services(UpdateServices services) {
    std::scoped_lock lock(update_services_mutex_);
    update_services_ = std::move(services);
  }

  // --- store ----------------------------------------------------------------
  // "NO_STORAGE" "Banco de dados não configurado" when none is open.
  [[nodiscard]] AppResult<store::Store> require_store() const;
  [[nodiscard]] std::optional<store::Store> store() const;
  // Replaces the open store under the write lock.
  void install_store(store::Store store);
  // Empties the store slot under the write lock and gives what it held, for
  // the caller to close.
  [[nodiscard]] std::optional<store::Store> take_store();
  // Opens the store the configuration names and installs it; nothing when
  // no storage is configured. A failure leaves the installed store in place.
  [[nodiscard]] AppResult<std::optional<store::Store>> connect_configured_store();
  // Retires every earlier LAN change listener and starts one when the open
  // store is a workspace.
  void start_lan_listener();
  // The LAN listener's notice check: false when `generation` is stale;
  // emits "vault-changed" for a genuine notice of the unlocked profile.
  [[nodiscard]] bool emit_vault_changed(std::uint64_t generation, const std::optional<store::LanChangeNotice>& notice);

  // --- session --------------------------------------------------------------
  // "LOCKED" "O cofre está bloqueado" when no vault is unlocked.
  [[nodiscard]] AppResult<vault::SessionPtr> require_session() const { return session_holder_.require_session(); }
  [[nodiscard]] vault::SessionPtr session() const { return session_holder_.session(); }
  // Installs an unlocked session. When another profile's session is
  // installed, it is first ended as a lock ends it (epoch bumped, token,
  // expiry flag and clipboard cleared, "vault-locked" sent) so nothing of
  // the old profile reaches the new one.
  // Gives the mark it was installed under (for its sign-in's token).
  SessionMark install_session(vault::SessionPtr session);
  // As install_session, but only while the lock epoch is still `epoch` and
  // the installed session is still that of `current` (none: nothing
  // unlocked), both as seen before a wait; checked under the slot's write
  // lock. None otherwise, and `session` is dropped.
  [[nodiscard]] std::optional<SessionMark> install_session_if(std::uint64_t epoch,
                                                              const std::optional<std::string>& current,
                                                              vault::SessionPtr session);
  // Locks the vault; never fails. Sends "vault-locked" only when a vault was unlocked.
  void lock();
  // Tells the other computers of a workspace (a PostgreSQL store) that the
  // unlocked vault changed; nothing on SQLite or while locked.
  void notify_lan_peers();

  // This installation's device identifier (a lower-case hyphenated UUID), sent
  // with every sign-in: made once and kept in DATA_DIR/device-id, so the
  // account server sees one device however often the user signs in.
  [[nodiscard]] AppResult<std::string> device_identifier() const;

  // --- access token -----------------------------------------------------------
  // A bearer token for the session's profile, refreshed when it runs out.
  [[nodiscard]] AppResult<std::string> ensure_access_token(vault::VaultSession& session);
  // The per-profile server client (user agent, time-outs, HTTPS only unless loopback http).
  [[nodiscard]] AppResult<api::ApiClient> api_client(std::string_view base_address) const;
  // Runs when a refresh has its turn, before it looks at the cache again;
  // none in the program. Tests move the state there (a lock while a caller
  // waited for its turn).
  void set_refresh_turn_hook(std::function<void()> hook) { refresh_turns_.set_hook(std::move(hook)); }

  // --- sync -----------------------------------------------------------------
  // One sync at a time in the process (and per profile among the computers
  // of a workspace); a second caller gets the current status at once.
  [[nodiscard]] AppResult<SyncStatus> run_sync();

  // --- clipboard ----------------------------------------------------------
  // Copies a secret and arms its clearing after clipboardClearSeconds (at least 5 s).
  [[nodiscard]] AppResult<void> copy_to_clipboard(crypto::SecretText text);
  void clear_clipboard_if_ours();
  // How many copies were made (each arms its own clearing).
  [[nodiscard]] std::uint64_t clipboard_generation() const { return clipboard_.generation(); }

  // --- the wizard's sign-ins in progress ---------------------------------------
  // Parks a sign-in under the current lock epoch. A lock that finds one busy
  // has it discarded as soon as its holder lets go, so no sign-in's keys
  // outlive a lock.
  void set_pending_login(PendingLogin login);
  void set_pending_sso_login(PendingSsoLogin login);

 private:
  // Takes the session out and clears what belongs to it; true when one was unlocked.
  bool end_session();
  // What a lock clears besides the session, for the lock of `epoch`.
  void clear_after_session(std::uint64_t epoch);
  // Discards the wizard's sign-ins made before the lock of `epoch`.
  void discard_pending_logins(std::uint64_t epoch);
  // Saves the rotated refresh token a failed save left only in the session
  // (see ensure_access_token); keeps the mark when it fails again.
  void save_unsaved_profile(const vault::VaultSession& session);

  const std::filesystem::path data_dir_;
  Runtime& runtime_;
  AppHost& host_;
  const std::shared_ptr<const MonotonicClock> clock_;
  const std::shared_ptr<const store::Clock> wall_clock_;

  mutable std::shared_mutex config_mutex_;
  AppConfig config_;
  mutable std::mutex cep_services_mutex_;
  CepServices cep_services_;
  mutable std::mutex update_services_mutex_;
  UpdateServices update_services_;
  mutable std::shared_mutex store_mutex_;
  std::optional<store::Store> store_;
  mutable std::mutex device_identifier_mutex_;
  mutable std::optional<std::string> device_identifier_;

  SessionHolder session_holder_;
  RefreshTurns refresh_turns_;
  SyncCoordinator sync_coordinator_;
  PendingSignIns sign_ins_;
  ClipboardMark clipboard_;
  // Their threads use the state: declared last, so they go first.
  LanListeners lan_listeners_;
  HubTasks hub_tasks_;
};

}  // namespace tessary::app
