#pragma once
// One synchronisation of an unlocked account vault: token, client, push,
// attachment transfers, pull, a second push only when the first left
// something pending, clean-up of cached attachment copies, and the reload of
// the session's organization keys. Blocking: run it on the blocking pool,
// never while holding a lock of the session or of the application state.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "api/api_error.h"
#include "crypto/secret_text.h"
#include "store/models/sync_report.h"
#include "store/store.h"
#include "sync/sync_error.h"
#include "vault/session.h"
#include "vault/vault_error.h"

namespace tessary::sync {

// Why a run stopped, in the application's error vocabulary: an UPPER_SNAKE
// code and the Portuguese message for the user.
struct SyncFailure {
  std::string code;
  std::string message;
  bool operator==(const SyncFailure&) const = default;
};

// What the driver needs of the application around it.
class SyncHost {
 public:
  virtual ~SyncHost() = default;
  // A valid access token for the session's profile (renewed when it ran out).
  [[nodiscard]] virtual std::expected<crypto::SecretText, SyncFailure> ensure_access_token(
      const vault::VaultSession& session) = 0;
  // The configured account server address, used when the profile has none.
  [[nodiscard]] virtual std::string account_server_url() const = 0;
  // The client of that server (every trailing '/' removed).
  [[nodiscard]] virtual std::expected<api::ApiClient, SyncFailure> api_client(std::string_view base_address) = 0;
  // An account-server error as the user sees it: "SESSION_EXPIRED",
  // "NETWORK", else "API", with the error's text. The application overrides
  // this to pass on the server codes it shows.
  [[nodiscard]] virtual SyncFailure api_failure(const api::ApiError& error) const;
  // A vault error: "STORE" for a store failure, else "VAULT", with its text.
  [[nodiscard]] virtual SyncFailure vault_failure(const vault::VaultError& error) const;
};

// An engine error as the user sees it: Api through the host, Store as
// "STORE", ProfileNotFound as "NOT_FOUND" "Perfil não encontrado".
[[nodiscard]] SyncFailure failure_of(const SyncError& error, const SyncHost& host);

// Runs one sync of the profile held by the session and gives its report.
// What earlier steps wrote stays written when a later one fails; the
// profile's last_sync_at is set only when the whole run succeeded.
[[nodiscard]] std::expected<store::SyncReport, SyncFailure> run_sync_engine(SyncHost& host,
                                                                            vault::VaultSession& session,
                                                                            const store::Store& store,
                                                                            const std::string& profile_id);

}  // namespace tessary::sync
