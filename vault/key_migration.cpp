/*
 * Replaces the profile's private key text with a sealed one, for a local vault by a plain save and
 * for an account vault in agreement with the server. migrate_private_key picks the route;
 * migrate_account then either adopts a sealed key the server already holds or uploads the pending
 * one, after proving that it fits the account's public key. Each success ends in save_and_finish,
 * which writes the store before the session and clears the pending migration last. Deferrals and
 * errors leave the pending migration in the session, so a later run starts again from the same
 * state.
 */
#include "vault/key_migration.h"

#include <nlohmann/json.hpp>

#include "api/request.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric.h"
#include "store/models/json_members.h"
#include "store/models/secret_body.h"
#include "vault/log.h"

namespace tessary::vault {
namespace {

using Kind = KeyMigrationOutcome::Kind;
constexpr const char* log_target = "tessary_vault::key_migration";

// Gives the public half of a sealed private key, so that two keys can be compared as pairs. The
// sealed texts themselves would not do, since sealing one key twice can give different texts.
std::expected<std::vector<std::uint8_t>, VaultError> public_der_of_sealed(std::string_view sealed,
                                                                          const crypto::SymmetricKey& key) {
  auto private_der = crypto::decrypt_to_bytes(sealed, key);
  if (!private_der) return std::unexpected(VaultError::crypto(private_der.error()));
  auto public_der = crypto::public_key_der_from_private_der(private_der->span());
  if (!public_der) return std::unexpected(VaultError::crypto(public_der.error()));
  return std::move(*public_der);
}

// The order matters: a failed save returns before the session changes, so the old profile and the
// pending migration both stay for another try.
std::expected<void, VaultError> save_and_finish(VaultSession& session, const store::Store& store,
                                                store::Profile profile) {
  if (auto saved = store.save_profile(profile); !saved) return std::unexpected(VaultError::store(saved.error()));
  session.set_profile(std::move(profile));
  session.clear_pending_key_migration();
  return {};
}

// A missing key, an empty one and one in the zero-IV form all count as not sealed, which sends
// migrate_account on towards the upload.
bool is_sealed_server_key(const std::optional<std::string>& key) {
  return key && !key->empty() && !crypto::is_zero_iv_mac_enc_string(*key);
}

std::expected<nlohmann::json, VaultError> server_profile(const AccountConnection& account) {
  auto answer = api::request_json(account.client, api::Method::Get, "/api/accounts/profile", account.access_token,
                                  account.tenant);
  if (!answer) return std::unexpected(VaultError::api(answer.error()));
  return std::move(*answer);
}

// Sorts out a failed upload. Without an HTTP status, or with any other error code, the migration
// is deferred. PRIVATE_KEY_ALREADY_ENCRYPTED means the server got a sealed key after
// migrate_account read the profile, for instance from another device, so the profile is read again
// and that key goes through the adoption checks.
std::expected<KeyMigrationOutcome, VaultError> after_refusal(VaultSession& session, const store::Store& store,
                                                             const AccountConnection& account,
                                                             const api::ApiError& error) {
  if (!error.is(api::ApiError::Kind::Status)) return log_key_migration_deferred(error.message());
  if (error.code() != "PRIVATE_KEY_ALREADY_ENCRYPTED") {
    return log_key_migration_deferred("recusada pelo servidor (" + std::to_string(error.http_status()) + " " +
                                      error.code() + ")");
  }
  auto again = server_profile(account);
  if (!again) return std::unexpected(again.error());
  auto server_key = store::string_member(*again, "PrivateKey");
  // Defers instead of uploading again, so a server that contradicts itself cannot cause a loop.
  if (!is_sealed_server_key(server_key)) {
    return log_key_migration_deferred("o servidor diz que a chave já está cifrada, mas devolveu a antiga");
  }
  return adopt_server_private_key(session, store, *server_key);
}

// Needs pending.master_password_hash to be set: it is dereferenced below without a check, and
// migrate_private_key tests it before calling.
std::expected<KeyMigrationOutcome, VaultError> migrate_account(VaultSession& session, const store::Store& store,
                                                               const AccountConnection& account,
                                                               const PendingKeyMigration& pending) {
  auto answer = server_profile(account);
  if (!answer) return std::unexpected(answer.error());
  auto server_key = store::string_member(*answer, "PrivateKey");
  // Comes before any upload, so a sealed key already on the server is adopted and not overwritten.
  if (is_sealed_server_key(server_key)) return adopt_server_private_key(session, store, *server_key);

  auto public_key = store::string_member(*answer, "PublicKey");
  if (!public_key || public_key->empty()) return log_key_migration_deferred("a conta não tem chave pública");
  // Uploading a private key of another pair would leave the account unable to open what is
  // encrypted to its public key. A pending key that does not open is an error, while a public key
  // that does not parse is deferred like a mismatch.
  auto ours = public_der_of_sealed(pending.migrated_private_key, session.user_key());
  if (!ours) return std::unexpected(ours.error());
  auto theirs = crypto::public_key_der_from_b64(*public_key);
  if (!theirs || *theirs != *ours) {
    return log_key_migration_deferred("a chave pública da conta não corresponde à chave privada");
  }

  // The proof hash is a secret: the body that carries it is wiped, and passed on without a copy.
  const store::SecretBody body({{"masterPasswordHash", pending.master_password_hash->view()},
                                {"publicKey", *public_key},
                                {"encryptedPrivateKey", pending.migrated_private_key}});
  auto uploaded = api::request_json(account.client, api::Method::Post, "/api/v1/accounts/private-key/migrate",
                                    account.access_token, account.tenant, body.value);
  if (!uploaded) return after_refusal(session, store, account, uploaded.error());

  // The local profile changes only after the server has accepted the key. If the save then fails,
  // the migration is still pending, and the next run finds the sealed key on the server and adopts
  // it.
  store::Profile profile = session.profile();
  profile.encrypted_private_key = pending.migrated_private_key;
  profile.public_key = *public_key;
  if (auto done = save_and_finish(session, store, std::move(profile)); !done) return std::unexpected(done.error());
  store::named_logger(log_target)->info("chave privada da conta migrada para o formato cifrado");
  return KeyMigrationOutcome{Kind::Migrated, {}};
}

}  // namespace

// A deferral is an ordinary outcome, not a VaultError, so callers that test only for an error must
// also look at the kind.
KeyMigrationOutcome log_key_migration_deferred(std::string_view reason) {
  store::named_logger(log_target)->warn("migração da chave privada adiada: {}", reason);
  return KeyMigrationOutcome{Kind::Deferred, std::string(reason)};
}

std::expected<KeyMigrationOutcome, VaultError> migrate_private_key(VaultSession& session,
                                                                   const std::optional<AccountConnection>& account,
                                                                   const store::Store& store) {
  auto pending = session.pending_key_migration();
  if (!pending) return KeyMigrationOutcome{Kind::NotNeeded, {}};
  store::Profile profile = session.profile();
  // A vault without sync has no server copy to agree with, so `account` is ignored and the pending
  // key is saved directly.
  if (!profile.sync_enabled) {
    profile.encrypted_private_key = pending->migrated_private_key;
    if (auto done = save_and_finish(session, store, std::move(profile)); !done) {
      return std::unexpected(done.error());
    }
    store::named_logger(log_target)->info("chave privada do cofre local migrada para o formato cifrado");
    return KeyMigrationOutcome{Kind::Migrated, {}};
  }
  if (!account) return log_key_migration_deferred("sem conexão com a Conta Tessary");
  // The upload must carry this hash as proof. Without it no request is sent at all, not even the
  // one that could find a sealed key to adopt.
  if (!pending->master_password_hash) {
    return log_key_migration_deferred("a migração pede a senha mestra (na próxima abertura do cofre)");
  }
  return migrate_account(session, store, *account, *pending);
}

std::expected<KeyMigrationOutcome, VaultError> adopt_server_private_key(VaultSession& session,
                                                                        const store::Store& store,
                                                                        std::string_view server_key) {
  auto pending = session.pending_key_migration();
  if (!pending) return KeyMigrationOutcome{Kind::NotNeeded, {}};
  // Both keys are opened with the same user key and reduced to their public halves. Failing to
  // open the pending key is an error, while a server key that does not open or belongs to another
  // pair only defers, leaving the profile unchanged.
  auto ours = public_der_of_sealed(pending->migrated_private_key, session.user_key());
  if (!ours) return std::unexpected(ours.error());
  auto server_der = crypto::decrypt_to_bytes(server_key, session.user_key());
  if (!server_der) return log_key_migration_deferred("a chave do servidor não abre com a chave desta conta");
  auto theirs = crypto::public_key_der_from_private_der(server_der->span());
  if (!theirs) return std::unexpected(VaultError::crypto(theirs.error()));
  if (*theirs != *ours) return log_key_migration_deferred("a chave do servidor é de outro par de chaves");

  store::Profile profile = session.profile();
  // Keeps the server's own text, not the pending one, so that the local and server copies are
  // identical.
  profile.encrypted_private_key = std::string(server_key);
  if (auto done = save_and_finish(session, store, std::move(profile)); !done) return std::unexpected(done.error());
  store::named_logger(log_target)->info("chave privada já migrada em outro dispositivo; perfil local atualizado");
  return KeyMigrationOutcome{Kind::Adopted, {}};
}

}  // namespace tessary::vault
