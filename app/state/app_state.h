#pragma once
// AppState: the one process-wide state behind every command, handler and
// long-lived task, composed of parts that each keep their own lock: the
// configuration, the data folder's own files, the store slot, the session
// holder (session, lock epoch, token cache), the sync coordinator, the
// wizard's pending sign-ins, the secret clipboard, the hub tasks and the LAN
// listeners. Callers reach each through its accessor. No operation holds two locks at once, except where a comment says
// so. Operations that touch the disk, the database or the network are blocking: run them on the runtime's blocking
// pool, never on the main thread.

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
#include "app/state/config_holder.h"
#include "app/state/data_folder.h"
#include "app/state/external_services.h"
#include "app/state/hub_services.h"
#include "app/state/hub_tasks.h"
#include "app/state/kept_notices.h"
#include "app/state/lan_listeners.h"
#include "app/state/lock_cause.h"
#include "app/state/locked_slot.h"
#include "app/state/monotonic_clock.h"
#include "app/state/pending_sign_ins.h"
#include "app/state/refresh_turns.h"
#include "app/state/secret_clipboard.h"
#include "app/state/session_holder.h"
#include "app/state/store_slot.h"
#include "app/state/sync_coordinator.h"
#include "app/state/sync_status.h"
#include "crypto/secret_text.h"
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

  [[nodiscard]] const std::filesystem::path& data_dir() const { return data_folder_.path(); }
  [[nodiscard]] Runtime& runtime() { return runtime_; }
  [[nodiscard]] AppHost& host() { return host_; }
  [[nodiscard]] const MonotonicClock& clock() const { return *clock_; }
  [[nodiscard]] const std::shared_ptr<const store::Clock>& wall_clock() const { return wall_clock_; }

  // --- the parts ----------------------------------------------------------------
  [[nodiscard]] ConfigHolder& config() { return config_; }
  [[nodiscard]] const ConfigHolder& config() const { return config_; }
  [[nodiscard]] StoreSlot& store_slot() { return store_slot_; }
  [[nodiscard]] const StoreSlot& store_slot() const { return store_slot_; }
  [[nodiscard]] SessionHolder& sessions() { return sessions_; }
  [[nodiscard]] const SessionHolder& sessions() const { return sessions_; }
  [[nodiscard]] SyncCoordinator& sync_coordinator() { return sync_coordinator_; }
  [[nodiscard]] const SyncCoordinator& sync_coordinator() const { return sync_coordinator_; }
  [[nodiscard]] PendingSignIns& sign_ins() { return sign_ins_; }
  [[nodiscard]] SecretClipboard& clipboard() { return clipboard_; }
  [[nodiscard]] HubTasks& hub_tasks() { return hub_tasks_; }
  [[nodiscard]] LanListeners& lan_listeners() { return lan_listeners_; }
  // The device identifier and the record of a save's temporaries.
  [[nodiscard]] DataFolder& data_folder() { return data_folder_; }
  // Where the postal-code lookup and the self-updater ask; tests point them elsewhere.
  [[nodiscard]] Guarded<ExternalServices>& services() { return services_; }
  // What a command whose lock reloaded the page keeps for the new page.
  [[nodiscard]] KeptNotices& kept_notices() { return kept_notices_; }

  // --- LAN change notices -----------------------------------------------------
  // Retires every earlier LAN change listener and starts one when the open
  // store is a workspace.
  void start_lan_listener();
  // The LAN listener's notice check: false when `generation` is stale;
  // emits "vault-changed" for a genuine notice of the unlocked profile.
  [[nodiscard]] bool emit_vault_changed(std::uint64_t generation, const std::optional<store::LanChangeNotice>& notice);
  // Tells the other computers of a workspace (a PostgreSQL store) that the
  // unlocked vault changed; nothing on SQLite or while locked.
  void notify_lan_peers();

  // --- session --------------------------------------------------------------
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
  // Locks the vault; never fails. Only when a vault was unlocked: logs the
  // cause, sends "vault-locked" and has the host end what its page holds;
  // true then, as the page that asked is gone.
  bool lock(LockCause cause = LockCause::user);

  // --- access token -----------------------------------------------------------
  // A bearer token for the session's profile, refreshed when it runs out.
  [[nodiscard]] AppResult<crypto::SecretText> ensure_access_token(vault::VaultSession& session);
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

 private:
  // Takes the session out and clears what belongs to it; true when one was unlocked.
  bool end_session();
  // What a lock clears besides the session, for the lock of `epoch`.
  void clear_after_session(std::uint64_t epoch);
  // What follows a lock that ended an unlocked session.
  void locked(LockCause cause);
  // Discards the wizard's sign-ins made before the lock of `epoch`.
  void discard_pending_logins(std::uint64_t epoch);
  // Saves the rotated refresh token a failed save left only in the session
  // (see ensure_access_token); keeps the mark when it fails again.
  void save_unsaved_profile(const vault::VaultSession& session);

  DataFolder data_folder_;
  Runtime& runtime_;
  AppHost& host_;
  const std::shared_ptr<const MonotonicClock> clock_;
  const std::shared_ptr<const store::Clock> wall_clock_;

  ConfigHolder config_;
  Guarded<ExternalServices> services_;
  StoreSlot store_slot_;

  SessionHolder sessions_;
  RefreshTurns refresh_turns_;
  SyncCoordinator sync_coordinator_;
  PendingSignIns sign_ins_;
  SecretClipboard clipboard_;
  KeptNotices kept_notices_;
  // Their threads use the state: declared last, so they go first.
  LanListeners lan_listeners_;
  HubTasks hub_tasks_;
};

}  // namespace tessary::app
