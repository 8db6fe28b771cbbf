/*
 * Shows the fingerprint of a member's public key, and later seals the organization key to that
 * member. The two commands share the reading of the identifiers and the key fetch, but keep
 * nothing between them: confirming fetches the key again and recomputes its fingerprint. The typed
 * fingerprint must match that fresh value before the organization key is read from the session.
 * The sealed key is then posted to the server.
 */
#include "app/commands/orgs/member_confirm.h"

#include <fmt/format.h>
#include <array>
#include <utility>

#include "api/input_checks.h"
#include "api/request.h"
#include "app/commands/admin/admin_guard.h"
#include "app/state/app_state.h"
#include "crypto/rsa_keys.h"
#include "crypto/secure_buffer.h"
#include "vault/vault_error.h"

namespace tessary::app::commands {
namespace {

struct Member {
  std::string organization_id;
  std::string organization_user_id;
  std::string user_id;
};

constexpr std::string_view kMismatch =
    "A chave do membro não é a que você conferiu. Confira a impressão digital de novo com a pessoa";

// Turns an API error into a vault error first, because map_admin_error works on an AppError.
AppError admin_api_error(const api::ApiError& error) {
  return map_admin_error(AppError::from_vault_error(vault::VaultError::api(error)));
}

// The three identifiers, each a hyphenated UUID, read before anything else.
ArgResult<AppResult<Member>> read_member(CommandArgs& args) {
  // The result has two layers: the outer error is a missing or unreadable argument, the inner one
  // an identifier that is not a UUID. Callers must test both before they use the member.
  Member member;
  // The slots point into the local member, so one loop can fill its fields and another can check
  // them.
  const std::array<std::pair<std::string_view, std::string*>, 3> keys{{
      {"organizationId", &member.organization_id},
      {"organizationUserId", &member.organization_user_id},
      {"userId", &member.user_id},
  }};
  for (const auto& [key, slot] : keys) {
    auto value = args.text(key);
    if (!value) return std::unexpected(std::move(value.error()));
    *slot = std::move(*value);
  }
  // A second pass, so that a missing third argument is reported ahead of a malformed first one.
  for (const auto& [key, slot] : keys) {
    if (!api::is_canonical_uuid(*slot)) {
      return AppResult<Member>(std::unexpected(AppError::make("INVALID_INPUT", "Identificador inválido")));
    }
  }
  return AppResult<Member>(std::move(member));
}

// Both phrases reduced to their hex digits: a full 64-digit match or nothing.
bool fingerprints_match(std::string_view typed, std::string_view computed) {
  const std::string a = crypto::normalize_fingerprint_text(typed);
  const std::string b = crypto::normalize_fingerprint_text(computed);
  // The length test matters as much as the equality: two texts without hex digits would both
  // reduce to nothing and compare equal. A typed text with 63 digits fails too, even if they agree
  // with the first 63 computed.
  return a.size() == 64 && b.size() == 64 && a == b;
}

// The organization key sealed to the member's key; the plain copy is wiped
// whatever happens.
AppResult<std::string> wrap_org_key(const vault::VaultSession& session, const std::string& organization_id,
                                    std::string_view public_key) {
  auto org_key = session.org_key(organization_id);
  if (!org_key) return std::unexpected(AppError::from_vault_error(org_key.error()));
  // The clear key bytes live in a SecureBuffer that outlasts the encryption and is destroyed on
  // the error return as well as on success.
  const crypto::SecureBuffer bytes = org_key->to_vec();
  auto wrapped = crypto::rsa_encrypt_to_enc_string(public_key, bytes.span());
  if (!wrapped) return std::unexpected(AppError::from_vault_error(vault::VaultError::crypto(wrapped.error())));
  return std::move(*wrapped);
}

AppResult<void> confirm_member(AppState& state, const Member& member, std::string_view typed) {
  auto session = state.sessions().require();
  if (!session) return std::unexpected(session.error());
  auto ctx = require_account_for_admin(state);
  if (!ctx) return std::unexpected(ctx.error());
  // Fetched anew rather than taken from the earlier fingerprint command, so a key replaced on the
  // server in between shows up as a mismatch below.
  auto key = fetch_member_public_key(*ctx, member.organization_id, member.organization_user_id);
  if (!key) return std::unexpected(key.error());
  // The user id goes into the computation beside the key, so both commands must pass the same one
  // to get the same phrase.
  auto phrase = crypto::fingerprint_from_public_key_b64(*key, member.user_id);
  if (!phrase) return std::unexpected(AppError::make("UNTRUSTED_KEY", "A chave pública do membro é inválida"));
  // Only the key the administrator compared is ever handed the organization key.
  if (!fingerprints_match(typed, *phrase))
    return std::unexpected(AppError::make("UNTRUSTED_KEY", std::string(kMismatch)));
  // Must receive the very key whose fingerprint was just compared; another fetch here would
  // separate the check from its use.
  auto wrapped = wrap_org_key(**session, member.organization_id, *key);
  if (!wrapped) return std::unexpected(wrapped.error());
  const auto path =
      fmt::format("/api/organizations/{}/users/{}/confirm", member.organization_id, member.organization_user_id);
  auto sent = api::request_json(ctx->client, api::Method::Post, path, ctx->access_token, ctx->tenant,
                                nlohmann::json{{"key", std::move(*wrapped)}});
  if (!sent) return std::unexpected(admin_api_error(sent.error()));
  return {};
}

}  // namespace

AppResult<std::string> fetch_member_public_key(const AccountContext& ctx, std::string_view organization_id,
                                               std::string_view organization_user_id) {
  const auto path = fmt::format("/api/organizations/{}/users/{}/public-key", organization_id, organization_user_id);
  auto answer = api::request_json(ctx.client, api::Method::Get, path, ctx.access_token, ctx.tenant);
  if (!answer) {
    // Gets a text of its own because the member has to act first; other errors keep the general
    // administration mapping.
    if (answer.error().is(api::ApiError::Kind::Status) && answer.error().code() == "NO_PUBLIC_KEY") {
      return std::unexpected(AppError::make(
          "NO_PUBLIC_KEY", "Este membro ainda não criou a senha mestra: confirme depois do primeiro acesso dele"));
    }
    return std::unexpected(admin_api_error(answer.error()));
  }
  static const nlohmann::json::json_pointer kKey("/data/publicKey");
  // Both tests come before at() and get(), which throw on a missing path or a value of another
  // type. A null publicKey is therefore answered as NO_PUBLIC_KEY.
  if (!answer->contains(kKey) || !answer->at(kKey).is_string()) {
    return std::unexpected(AppError::make("NO_PUBLIC_KEY", "Este membro ainda não criou a senha mestra"));
  }
  return answer->at(kKey).get<std::string>();
}

CommandAnswer admin_member_fingerprint(AppState* state, CommandArgs& args) {
  auto member = read_member(args);
  if (!member) return reject(std::move(member.error()));
  if (!*member) return reject(member->error());
  auto ctx = require_account_for_admin(*state);
  if (!ctx) return reject(ctx.error());
  auto key = fetch_member_public_key(*ctx, (*member)->organization_id, (*member)->organization_user_id);
  if (!key) return reject(key.error());
  auto phrase = crypto::fingerprint_from_public_key_b64(*key, (*member)->user_id);
  if (!phrase) return reject(AppError::make("UNTRUSTED_KEY", "A chave pública deste membro é inválida"));
  return answer_string(*phrase);
}

CommandAnswer admin_confirm_member(AppState* state, CommandArgs& args) {
  auto member = read_member(args);
  if (!member) return reject(std::move(member.error()));
  // Read before the inner result of read_member is tested, so a missing fingerprint is reported
  // ahead of an invalid identifier.
  auto fingerprint = args.text("fingerprint");
  if (!fingerprint) return reject(std::move(fingerprint.error()));
  if (!*member) return reject(member->error());
  auto confirmed = confirm_member(*state, **member, *fingerprint);
  if (!confirmed) return reject(confirmed.error());
  return answer_null();
}

}  // namespace tessary::app::commands
