/*
 * Finishes a pending private-key migration and then enrols the unlocked user with the
 * organizations that wait for it. Both steps take their token, client and tenant from
 * enrol_connect. The enrolment fetches the pending list, checks it against the stored
 * organizations, compares each organization's key pair, seals the user key and sends it. A refused
 * organization is passed over, whereas a failed request or a changed session ends the enrolment.
 */
#include "app/state/post_unlock.h"

#include <fmt/format.h>
#include <string>
#include <utility>
#include <vector>

#include "api/request.h"
#include "app/state/app_state.h"
#include "clients/org_client.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric.h"
#include "store/log.h"
#include "vault/key_migration.h"
#include "vault/vault_error.h"

namespace tessary::app {
namespace {

constexpr const char* kPostUnlockLog = "tessary_desktop_lib::state";
constexpr const char* kAdminRecoveryLog = "tessary_vault::admin_recovery";

// The server as the unlocked account profile reaches it.
struct EnrolConnection {
  api::ApiClient client;
  crypto::SecretText access_token;
  std::string tenant;
};

AppResult<EnrolConnection> enrol_connect(AppState& state, vault::VaultSession& session) {
  auto token = state.ensure_access_token(session);
  if (!token) return std::unexpected(token.error());
  // One copy of the profile gives both the server address and the tenant, so the two belong
  // together.
  const store::Profile profile = session.profile();
  auto client = state.api_client(state.config().server_url_or_default(profile.server_url));
  if (!client) return std::unexpected(client.error());
  return EnrolConnection{std::move(*client), std::move(*token), store::profile_tenant(profile)};
}

AppResult<nlohmann::json> enrol_request(const EnrolConnection& to, api::Method method, const std::string& path,
                                        const std::optional<nlohmann::json>& body = std::nullopt) {
  auto answer = api::request_json(to.client, method, path, to.access_token, to.tenant, body);
  // Wrapped as a vault error first, so API failures get their AppError from the same mapping as
  // the vault's own.
  if (!answer) return std::unexpected(AppError::from_vault_error(vault::VaultError::api(std::move(answer.error()))));
  return std::move(*answer);
}

// No text means there is nothing to report. The account flag only changes the wording of a
// migration made here; a deferred one hands on its own reason.
std::optional<std::string> migration_outcome_text(const vault::KeyMigrationOutcome& outcome, bool account) {
  using Kind = vault::KeyMigrationOutcome::Kind;
  switch (outcome.kind) {
    case Kind::NotNeeded: return std::nullopt;
    case Kind::Migrated:
      return account ? "chave privada da conta migrada para o formato cifrado"
                     : "chave privada do cofre local migrada para o formato cifrado";
    case Kind::Adopted: return "chave privada já migrada em outro dispositivo; perfil local atualizado";
    case Kind::Deferred: return outcome.reason;
  }
  return std::nullopt;
}

void log_enrol_refused(const std::string& org_id, const std::string& reason) {
  store::named_logger(kAdminRecoveryLog)
      ->warn("recuperação pelo administrador: adesão à organização {} recusada ({})", org_id, reason);
}

// Why the organization's public key is not to be trusted, or nothing when
// its private key (opened with the key this vault trusts) matches it.
std::optional<std::string> enrol_key_pair_refusal(std::string_view private_key, const crypto::SymmetricKey& org_key,
                                                  std::string_view public_key) {
  auto opened = crypto::decrypt_to_bytes(private_key, org_key);
  if (!opened) {
    return fmt::format("a chave privada não abre com a chave da organização ({})", opened.error().message());
  }
  // The public half is derived from the private key and compared as DER bytes, so the offered key
  // passes only if it belongs to the private key that the organization key opened.
  auto derived = crypto::public_key_der_from_private_der(opened->span());
  if (!derived) return "chave privada inválida";
  auto offered = crypto::public_key_der_from_b64(public_key);
  if (!offered) return "chave pública inválida";
  if (*derived != *offered) return "não corresponde à chave privada da organização";
  return std::nullopt;
}

// True when the organization answer's "PublicKey" is absent or is the
// same key as the one offered for the enrolment.
bool enrol_public_keys_match(const nlohmann::json& organization, std::string_view offered) {
  const auto stated = clients::json_string_field(organization, "PublicKey");
  // An absent field is no refusal here, because enrol_key_pair_refusal still has to match the
  // offered key with the private key.
  if (!stated) return true;
  auto a = crypto::public_key_der_from_b64(*stated);
  auto b = crypto::public_key_der_from_b64(offered);
  // A key that cannot be decoded counts as different, even when both fail.
  return a && b && *a == *b;
}

}  // namespace

AppResult<std::optional<std::string>> migrate_private_key_if_needed(AppState& state) {
  auto session = state.sessions().require();
  if (!session) return std::unexpected(session.error());
  if (!(*session)->pending_key_migration()) return std::optional<std::string>();
  auto store = state.store_slot().require();
  if (!store) return std::unexpected(store.error());
  // Decides whether a token and a client are needed at all; a vault that does not sync migrates
  // without a connection.
  const bool account = (*session)->sync_enabled();
  std::expected<vault::KeyMigrationOutcome, vault::VaultError> outcome;
  if (account) {
    auto to = enrol_connect(state, **session);
    if (!to) return std::unexpected(to.error());
    const vault::AccountConnection connection{to->client, to->access_token, to->tenant};
    outcome = vault::migrate_private_key(**session, connection, *store);
  } else {
    outcome = vault::migrate_private_key(**session, std::nullopt, *store);
  }
  if (!outcome) return std::unexpected(AppError::from_vault_error(outcome.error()));
  return migration_outcome_text(*outcome, account);
}

AppResult<void> enroll_admin_recovery(AppState& state, const SessionMark& mark) {
  auto taken = state.sessions().require();
  if (!taken) return std::unexpected(taken.error());
  // Holding the pointer keeps the session usable through a lock or a replacement, so only the
  // comparisons with the mark tell whether it is still the current one.
  const vault::SessionPtr session = std::move(*taken);
  // A mark taken while nothing was unlocked has no profile and stops here. Only the profile is
  // compared at this point: if profile A was marked at epoch 3 and reopened at epoch 4, it passes
  // here and is stopped by the full comparison in the loop.
  if (!mark.profile_id || session->profile_id() != *mark.profile_id) return std::unexpected(AppError::locked());
  if (!session->sync_enabled()) return {};
  auto to = enrol_connect(state, *session);
  if (!to) return std::unexpected(to.error());
  auto store = state.store_slot().require();
  if (!store) return std::unexpected(store.error());

  auto pending = enrol_request(*to, api::Method::Get, "/api/organizations/admin-recovery/auto-enroll-pending");
  if (!pending) return std::unexpected(pending.error());
  auto organizations = store->list_organizations(session->profile_id());
  if (!organizations) return std::unexpected(AppError::from_store_error(organizations.error()));

  // The server's pending list alone enrols nobody; only candidates accepted against this session
  // and the stored organizations go on.
  const clients::EnrolmentCheck check = clients::verify_org_public_key(*session, *organizations, *pending);
  for (const auto& refused : check.refused) log_enrol_refused(refused.org_id, refused.reason);

  for (const auto& candidate : check.accepted) {
    // Every answer is awaited: the vault may have been locked or another
    // profile unlocked meanwhile, and nothing of this session may go out then.
    if (state.sessions().mark() != mark) return std::unexpected(AppError::locked());
    const std::string path = "/api/organizations/" + candidate.org_id;
    auto organization = enrol_request(*to, api::Method::Get, path);
    if (!organization) return std::unexpected(organization.error());

    const auto private_key = clients::json_string_field(*organization, "PrivateKey");
    // A missing private key and a stated public key that differs from the offered one share this
    // log reason.
    if (!private_key || !enrol_public_keys_match(*organization, candidate.public_key)) {
      log_enrol_refused(candidate.org_id, "sem a chave privada da organização para conferir a chave pública");
      continue;
    }
    auto org_key = session->org_key(candidate.org_id);
    // Unlike a refused key pair, an organization key the session cannot give ends the whole run,
    // and the candidates after it get no turn.
    if (!org_key) return std::unexpected(AppError::from_vault_error(org_key.error()));
    if (auto refusal = enrol_key_pair_refusal(*private_key, *org_key, candidate.public_key)) {
      log_enrol_refused(candidate.org_id, "chave pública da organização recusada: " + *refusal);
      continue;
    }

    // The request above may have waited long enough for a lock. This is the last comparison before
    // the user key is copied, sealed and sent.
    if (state.sessions().mark() != mark) return std::unexpected(AppError::locked());
    std::string sealed;
    {
      // The block limits the life of the plain copy of the user key: it is gone before the request
      // below waits on the network, and only the sealed text remains.
      const crypto::SecureBuffer user_key = session->user_key().to_vec();
      auto encrypted = crypto::rsa_encrypt_to_enc_string(candidate.public_key, user_key.span());
      if (!encrypted) return std::unexpected(AppError::from_vault_error(vault::VaultError::crypto(encrypted.error())));
      sealed = std::move(*encrypted);
    }
    auto enrolled = enrol_request(*to, api::Method::Put, path + "/users/me/admin-recovery",
                                  nlohmann::json{{"resetPasswordKey", sealed}});
    // Enrolments already sent stay sent; a later run asks the server for the pending list afresh
    // instead of resuming this one.
    if (!enrolled) return std::unexpected(enrolled.error());
  }
  // Also reached when some or all organizations were refused. That counts as success, so
  // auto_enroll_admin_recovery does not reset the post-unlock flag for them.
  return {};
}

void auto_enroll_admin_recovery(AppState& state) {
  // Taken before the migration, which may wait on the network. A lock or another unlock during it
  // then makes the enrolment stop, instead of enrolling whichever session is open by that time.
  const SessionMark mark = state.sessions().mark();
  // A failed migration does not hold back the enrolment, which makes its own connection and its
  // own checks.
  if (auto migrated = migrate_private_key_if_needed(state); !migrated) {
    store::named_logger(kPostUnlockLog)->info("migração da chave privada adiada: {}", migrated.error().message);
  }
  if (auto enrolled = enroll_admin_recovery(state, mark); !enrolled) {
    store::named_logger(kPostUnlockLog)
        ->info("adesão à recuperação pelo administrador adiada: {}", enrolled.error().message);
    // The flag belongs to the unlock that started this run; a later unlock's
    // own run must not be started twice.
    if (state.sessions().epoch() == mark.epoch) state.sync_coordinator().reset_post_unlock();
  }
}

}  // namespace tessary::app
