#pragma once
// AppState: the one process-wide state behind every command, handler and
// long-lived task. Each member has its own lock (or is atomic) and no
// operation holds two at once, except where a comment says so. Operations
// that touch the disk, the database or the network are blocking: run them
// on the runtime's blocking pool, never on the main thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/config/app_config.h"
#include "app/error.h"
#include "app/platform/clipboard.h"
#include "app/runtime.h"
#include "app/state/cep_services.h"
#include "app/state/hub_services.h"
#include "app/state/monotonic_clock.h"
#include "app/state/sync_status.h"
#include "app/state/update_services.h"
#include "crypto/secure_buffer.h"
#include "store/lan_notices.h"
#include "store/records.h"
#include "store/store.h"
#include "sync/api/api_client.h"
#include "sync/api/token.h"
#include "vault/session.h"

namespace tessary::app {

// What the state needs of the desktop around it. The shell implements it;
// tests use a recording fake.
class AppHost {
 public:
  virtual ~AppHost() = default;
  // Sends an event to every window of the interface; any thread. The payload
  // is JSON text, sent as written (its members keep their order).
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
  virtual platform::Clipboard& clipboard() = 0;
  // Opens an address with the desktop's default handler.
  [[nodiscard]] virtual std::expected<void, std::string> open_url(const std::string& url) = 0;
  // Whether the program starts with the desktop session (false when unknown).
  [[nodiscard]] virtual bool starts_with_session() = 0;
  // Switches the start with the desktop session on (the program then starts
  // with "--minimized") or off: the user's XDG autostart entry.
  [[nodiscard]] virtual std::expected<void, std::string> set_starts_with_session(bool enabled);
  // Grabs the global shortcut `next` and then lets `previous` go; on failure
  // the message to show and `previous` still active. Without a desktop that
  // can grab keys every registration fails; turning the shortcut off works.
  [[nodiscard]] virtual std::expected<void, std::string> replace_global_shortcut(std::string_view previous,
                                                                                 std::string_view next);
  // Starts the program again after an update was installed. A host that
  // cannot does nothing; the installed version then runs at the next start.
  virtual void restart_application() {}
};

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
  std::uint64_t epoch = 0;      // the lock epoch it was made under (set_pending_login)
};

// A single-sign-on sign-in waiting for its master password.
struct PendingSsoLogin {
  std::string email;
  std::string tenant_slug;
  std::string server_url;
  api::TokenResponse token;
  std::uint64_t epoch = 0;  // the lock epoch it was made under (set_pending_sso_login)
};

// Which session was unlocked, as seen before a wait: the lock epoch (read
// first) and the installed profile (none when locked).
struct SessionMark {
  std::uint64_t epoch = 0;
  std::optional<std::string> profile_id;
};

// The access token cached for one profile; wiped when replaced or dropped.
struct CachedAccessToken {
  std::string profile_id;
  std::string token;
  MonotonicClock::time_point expires;
  CachedAccessToken() = default;
  CachedAccessToken(std::string profile, std::string text, MonotonicClock::time_point until);
  CachedAccessToken(CachedAccessToken&&) noexcept;
  CachedAccessToken& operator=(CachedAccessToken&&) noexcept;
  ~CachedAccessToken();
};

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

  // --- notifications hub -------------------------------------------------------
  [[nodiscard]] HubServices hub_services() const {
    std::scoped_lock lock(hub_mutex_);
    return hub_services_;
  }
  void set_hub_services(HubServices services) {
    std::scoped_lock lock(hub_mutex_);
    hub_services_ = std::move(services);
  }
  // Keeps `hub` as the running hub task and stops every earlier one (each
  // ends by itself shortly after); every lock stops it.
  void install_hub(std::unique_ptr<HubTask> hub);
  void stop_hub();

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
  [[nodiscard]] AppResult<vault::SessionPtr> require_session() const;
  [[nodiscard]] vault::SessionPtr session() const;
  // Installs an unlocked session. When another profile's session is
  // installed, it is first ended as a lock ends it (epoch bumped, token,
  // expiry flag and clipboard cleared, "vault-locked" sent) so nothing of
  // the old profile reaches the new one.
  // Gives the mark it was installed under (for its sign-in's token).
  SessionMark install_session(vault::SessionPtr session);
  // As install_session, but only while `lock_epoch` is still `epoch` and the
  // installed session is still that of `current` (none: nothing unlocked),
  // both as seen before a wait; checked under the slot's write lock. None
  // otherwise, and `session` is dropped.
  [[nodiscard]] std::optional<SessionMark> install_session_if(std::uint64_t epoch,
                                                              const std::optional<std::string>& current,
                                                              vault::SessionPtr session);
  // Replaces the session of `profile_id` with `next` (same profile, renewed
  // sign-in) only while that profile is still unlocked and `lock_epoch` is
  // still `epoch`, checked under the slot's write lock; false otherwise, and
  // `next` is dropped.
  [[nodiscard]] bool replace_session(const std::string& profile_id, std::uint64_t epoch, vault::SessionPtr next);
  // Locks the vault; never fails. Sends "vault-locked" only when a vault was unlocked.
  void lock();
  // Tells the other computers of a workspace that the vault changed.
  void notify_vault_changed();

  // This installation's device identifier (a lower-case hyphenated UUID), sent
  // with every sign-in: made once and kept in DATA_DIR/device-id, so the
  // account server sees one device however often the user signs in.
  [[nodiscard]] AppResult<std::string> device_identifier() const;

  // --- access token -----------------------------------------------------------
  // The cached token of `profile_id` while it has more than 60 s left.
  [[nodiscard]] std::optional<std::string> valid_cached_token(std::string_view profile_id) const;
  // Caches a token for `profile_id` for max(expires_in, 60) seconds (capped).
  // Unconditional: for a cache no lock can reach meanwhile (tests seed it).
  void cache_access_token(std::string profile_id, std::string token, std::int64_t expires_in);
  // As cache_access_token, but only while `mark` still holds: the lock epoch
  // unchanged and its profile unlocked, checked under the session slot's
  // lock, which a lock takes before it empties the cache. So a token
  // answered after a lock is never cached. False when refused.
  bool cache_access_token_for(const SessionMark& mark, std::string token, std::int64_t expires_in);
  void clear_cached_token();
  // A bearer token for the session's profile, refreshed when it runs out.
  [[nodiscard]] AppResult<std::string> ensure_access_token(vault::VaultSession& session);
  // The per-profile server client (user agent, time-outs, HTTPS only unless loopback http).
  [[nodiscard]] AppResult<api::ApiClient> api_client(std::string_view base_address) const;

  // --- sync -----------------------------------------------------------------
  // One sync at a time in the process (and per profile among the computers
  // of a workspace); a second caller gets the current status at once.
  [[nodiscard]] AppResult<SyncStatus> run_sync();
  // Stores the status and sends "sync-status".
  void emit_sync_status(SyncStatus status);
  [[nodiscard]] SyncStatus sync_status() const;
  // (pending, conflicts) of the profile's items; (0, 0) when unreadable.
  [[nodiscard]] static std::pair<std::uint64_t, std::uint64_t> count_pending_changes(const store::Store& store,
                                                                                     const std::string& profile_id);
  // Adds one item of sync state `state` to such counts (the vault list
  // counts the rows it reads for itself).
  static void count_pending_change(std::pair<std::uint64_t, std::uint64_t>& counts, store::SyncState state);
  [[nodiscard]] std::optional<MonotonicClock::time_point> last_sync() const;

  // --- clipboard ----------------------------------------------------------
  // Copies a secret and arms its clearing after clipboardClearSeconds (at least 5 s).
  [[nodiscard]] AppResult<void> copy_to_clipboard(crypto::SecretText text);
  void clear_clipboard_if_ours();

  // --- flags and counters (sequentially consistent) ----------------------------
  std::atomic<bool> session_expired{false};
  std::atomic<bool> sync_requested{false};
  std::atomic<bool> post_unlock_started{false};
  std::atomic<bool> hub_sync_pending{false};
  // A session check asked for by the hub is waiting to run.
  std::atomic<bool> hub_check_pending{false};
  std::atomic<std::uint64_t> lock_epoch{0};
  std::atomic<std::uint64_t> lan_listener_generation{0};
  std::atomic<std::uint64_t> clipboard_generation{0};

  // --- the wizard's sign-ins in progress ---------------------------------------
  // Waited for on the blocking pool. A lock that finds one busy has it
  // discarded as soon as its holder lets go, so no sign-in's keys outlive a lock.
  void set_pending_login(PendingLogin login);
  void set_pending_sso_login(PendingSsoLogin login);
  std::mutex pending_login_mutex;
  std::optional<PendingLogin> pending_login;
  std::mutex pending_sso_login_mutex;
  std::optional<PendingSsoLogin> pending_sso_login;

  // One token refresh at a time (held across the refresh, on the blocking pool).
  std::mutex token_refresh_lock;
  // Runs when a refresh has its turn at token_refresh_lock, before it looks
  // at the cache again; none in the program. Tests move the state there
  // (a lock while a caller waited for its turn).
  void set_refresh_turn_hook(std::function<void()> hook);
  // One sync at a time; only ever tried.
  std::mutex sync_lock;

 private:
  // Takes the session out and clears what belongs to it; true when one was unlocked.
  bool end_session();
  // What a lock clears besides the session, for the lock of `epoch`.
  void clear_after_session(std::uint64_t epoch);
  // Discards the wizard's sign-ins made before the lock of `epoch`.
  void discard_pending_logins(std::uint64_t epoch);
  void stop_listeners();
  // Saves the rotated refresh token a failed save left only in the session
  // (see ensure_access_token); keeps the mark when it fails again.
  void save_unsaved_profile(const vault::VaultSession& session);
  // The mark of `session` while it is the installed one; none once it is not.
  [[nodiscard]] std::optional<SessionMark> mark_of(const vault::VaultSession& session) const;
  void run_refresh_turn_hook();
  [[nodiscard]] CachedAccessToken token_entry(std::string profile_id, std::string token, std::int64_t expires_in) const;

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
  mutable std::shared_mutex session_mutex_;
  vault::SessionPtr session_;
  mutable std::mutex token_mutex_;
  std::optional<CachedAccessToken> cached_access_token_;
  mutable std::mutex refresh_turn_mutex_;
  std::function<void()> refresh_turn_hook_;
  mutable std::mutex device_identifier_mutex_;
  mutable std::optional<std::string> device_identifier_;
  mutable std::mutex unsaved_profile_mutex_;
  std::optional<std::string> unsaved_profile_id_;  // its session holds a token the store lacks
  mutable std::shared_mutex sync_status_mutex_;
  SyncStatus current_sync_status_;
  mutable std::mutex last_sync_mutex_;
  std::optional<MonotonicClock::time_point> last_sync_;
  mutable std::mutex clipboard_mutex_;
  std::optional<platform::ClipboardDigest> clipboard_hash_;

  struct Listeners;
  std::unique_ptr<Listeners> listeners_;  // LAN listener threads, joined on destruction
  mutable std::mutex hub_mutex_;
  HubServices hub_services_;
  std::vector<std::unique_ptr<HubTask>> hubs_;  // the running one last; joined on destruction
};

}  // namespace tessary::app
