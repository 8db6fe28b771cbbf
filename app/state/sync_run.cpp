// One synchronisation of the unlocked account vault, its guards and the
// status the interface sees.

#include "app/state/sync_run.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/post.hpp>

#include "app/state/app_state.h"
#include "app/state/post_unlock.h"
#include "store/clock.h"
#include "store/lan_notices.h"
#include "sync/sync_driver.h"

namespace tessary::app {
namespace {

constexpr std::string_view kBusyMessage = "Outro computador está sincronizando este cofre agora";

// The engine's view of the application: tokens, clients and error texts
// come from the state, so a sync speaks exactly as the commands do.
class AppSyncHost final : public sync::SyncHost {
 public:
  // Holds its own SessionPtr, so a lock that empties the slot during the sync does not destroy the
  // session under the engine.
  AppSyncHost(AppState& state, vault::SessionPtr session) : state_(state), session_(std::move(session)) {}

  std::expected<crypto::SecretText, sync::SyncFailure> ensure_access_token(const vault::VaultSession&) override {
    auto token = state_.ensure_access_token(*session_);
    if (!token) return std::unexpected(sync::SyncFailure{token.error().code, token.error().message});
    return std::move(*token);
  }
  [[nodiscard]] std::string account_server_url() const override { return state_.config().current().account_server_url; }
  std::expected<api::ApiClient, sync::SyncFailure> api_client(std::string_view base_address) override {
    auto client = state_.api_client(base_address);
    if (!client) return std::unexpected(sync::SyncFailure{client.error().code, client.error().message});
    return std::move(*client);
  }
  [[nodiscard]] sync::SyncFailure api_failure(const api::ApiError& error) const override {
    AppError mapped = AppError::from_api_error(error);
    return {std::move(mapped.code), std::move(mapped.message)};
  }
  [[nodiscard]] sync::SyncFailure vault_failure(const vault::VaultError& error) const override {
    AppError mapped = AppError::from_vault_error(error);
    return {std::move(mapped.code), std::move(mapped.message)};
  }

 private:
  AppState& state_;
  vault::SessionPtr session_;
};

// Works on a copy, so the counts, last_sync_at and report of the status passed in carry over.
SyncStatus with_state(SyncStatus status, std::string state, std::optional<std::string> message) {
  status.state = std::move(state);
  status.message = std::move(message);
  return status;
}

// Its requests and key checks block: the blocking pool, like a command body.
void start_post_unlock_work(AppState& state) {
  // The task captures only a reference: `state` must outlive the work queued on the pool.
  boost::asio::post(state.runtime().blocking(), [&state] { auto_enroll_admin_recovery(state); });
}

}  // namespace

// Codes not listed become "error". run_sync also acts on "needs_login", so a code mapped to it
// costs the cached token.
std::string sync_state_for_code(std::string_view code) {
  if (code == "NETWORK") return "offline";
  if (code == "SESSION_EXPIRED" || code == "TENANT_MISMATCH") return "needs_login";
  if (code == "READ_ONLY") return "blocked";
  return "error";
}

// Refusals before "syncing" is sent leave the status untouched; each return after it first sends a
// closing status, so the interface does not stay on "syncing". The turn is held until the function
// returns.
AppResult<SyncStatus> AppState::run_sync() {
  const auto running = sync_coordinator_.try_turn();
  // A second caller does not wait: it gets the current status as a success.
  if (!running.owns_lock()) return sync_coordinator_.sync_status();

  auto session = sessions_.require();
  if (!session) return std::unexpected(session.error());
  if (!(*session)->sync_enabled()) {
    return std::unexpected(AppError::make("SYNC_DISABLED", "Este cofre não sincroniza com a Conta Tessary"));
  }
  auto open = store_slot_.require();
  if (!open) return std::unexpected(open.error());
  const std::string profile_id = (*session)->profile_id();

  // Taken before "syncing" is sent, as the base for each closing status below.
  const SyncStatus previous = sync_coordinator_.sync_status();
  sync_coordinator_.emit_sync_status(with_state(previous, "syncing", previous.message));
  // Cleared before the engine runs, so a change made during the sync raises the request again and
  // is still seen afterwards.
  sync_coordinator_.clear_sync_request();

  // Among the computers of a workspace the profile syncs on one at a time;
  // the lock lives on a connection of its own until `lan_lock` goes.
  std::optional<store::LanSyncLock> lan_lock;
  if (open->is_postgres()) {
    auto taken = store::try_lan_sync_lock(*open, profile_id);
    if (!taken) {
      AppError error = AppError::from_store_error(taken.error());
      sync_coordinator_.emit_sync_status(with_state(previous, "error", error.message));
      return std::unexpected(std::move(error));
    }
    // An empty inner value means the lock is held elsewhere, unlike the failed attempt above. It
    // is answered as a success with state "busy", and no sync end is recorded.
    if (!*taken) {
      SyncStatus busy = with_state(previous, "busy", std::string(kBusyMessage));
      sync_coordinator_.emit_sync_status(busy);
      return busy;
    }
    lan_lock = std::move(**taken);
  }

  AppSyncHost host(*this, *session);
  auto report = sync::run_sync_engine(host, **session, *open, profile_id);
  // Released before the peers are told, so one that syncs at once on the notice can take the lock.
  lan_lock.reset();
  // A run with pushed 0, pulled 2, removed 0 notifies; one with three zeros stays silent, so idle
  // syncs do not wake the other computers.
  if (report && report->pushed + report->pulled + report->removed != 0) notify_lan_peers();

  // Starting from `previous` lets a failed run keep the time and report of the last good one. The
  // counts are read afresh in both cases, since a failed run may have changed rows before it
  // stopped.
  SyncStatus final = previous;
  std::tie(final.pending, final.conflicts) = SyncCoordinator::count_pending_changes(*open, profile_id);
  if (report) {
    final.state = "ok";
    final.last_sync_at = store::now_rfc3339(*wall_clock_);
    final.message.reset();
    final.report = *report;
  } else {
    final.state = sync_state_for_code(report.error().code);
    final.message = report.error().message;
    // Without this, valid_cached_token could keep handing out the token until it nears its expiry.
    if (final.state == "needs_login") sessions_.clear_cached_token();
  }
  // Failed runs count as ended too. Recorded before the status goes out, so a listener that reads
  // last_sync sees this run.
  sync_coordinator_.record_sync_ended();
  sync_coordinator_.emit_sync_status(final);

  if (!report) return std::unexpected(AppError::make(report.error().code, report.error().message));
  // Reached only after a good sync, so a failed one does not use up the single start per unlock.
  if (sync_coordinator_.start_post_unlock()) start_post_unlock_work(*this);
  return final;
}

}  // namespace tessary::app
