#pragma once
// Finishing the migration of a legacy plain private key: store the sealed
// form locally and, for an account vault, upload it (or adopt the key the
// server already holds in sealed form). What cannot be done now is
// deferred, logged and tried again on the next run.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.h"
#include "crypto/secret_text.h"
#include "store/store.h"
#include "vault/session.h"
#include "vault/vault_error.h"

namespace tessary::vault {

struct KeyMigrationOutcome {
  enum class Kind : std::uint8_t { NotNeeded, Migrated, Adopted, Deferred };
  Kind kind = Kind::NotNeeded;
  std::string reason;  // Deferred only

  friend bool operator==(const KeyMigrationOutcome&, const KeyMigrationOutcome&) = default;
};

// The account server as the migration reaches it: client, access token and
// tenant value of the signed-in profile. The token is lent, not copied.
struct AccountConnection {
  const api::ApiClient& client;
  const crypto::SecretText& access_token;
  std::string tenant;
};

// Logs "migração da chave privada adiada: {reason}" under
// tessary_vault::key_migration and gives the Deferred outcome.
[[nodiscard]] KeyMigrationOutcome log_key_migration_deferred(std::string_view reason);

[[nodiscard]] std::expected<KeyMigrationOutcome, VaultError> migrate_private_key(
    VaultSession& session, const std::optional<AccountConnection>& account, const store::Store& store);

// Takes over the server's sealed private key `server_key` when it opens with
// the user key and belongs to the same key pair as the pending one.
[[nodiscard]] std::expected<KeyMigrationOutcome, VaultError> adopt_server_private_key(VaultSession& session,
                                                                                      const store::Store& store,
                                                                                      std::string_view server_key);

}  // namespace tessary::vault
