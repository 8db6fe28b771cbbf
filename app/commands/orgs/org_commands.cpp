/*
 * Creates, renames and deletes organizations, and accepts a changed organization key. The first
 * three check the account and the input, send one request, then read, edit and rewrite the stored
 * list under the shared lock. That rewrite also reloads the session's organization keys, so a new
 * organization is usable before the sync starts. Accepting a key takes another path: it works on
 * the unlocked vault, stores a pin and leaves the lists as they are.
 */
#include "app/commands/orgs/org_commands.h"

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/account/account_commands.h"
#include "app/commands/items/vault_list.h"
#include "app/commands/orgs/org_guard.h"
#include "app/commands/session/unlocked_vault.h"
#include "app/state/app_state.h"
#include "clients/org_client.h"
#include "crypto/enc_string.h"
#include "crypto/org_keys.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric_key.h"
#include "store/log.h"
#include "store/models/json_writer.h"
#include "vault/session_lists.h"
#include "vault/vault_error.h"

namespace tessary::app::commands {
namespace {

// Logger name under which an accepted key is recorded.
constexpr const char* kOrgCommandsLog = "tessary_desktop_lib::commands::orgs";
constexpr std::string_view kOrgLabel = "organização";
constexpr std::int64_t kConfirmedMember = 2;

AppError org_crypto_failure(crypto::CryptoError error) {
  return AppError::from_vault_error(vault::VaultError::crypto(std::move(error)));
}

// What leaves the computer for a new organization. The organization key
// stays in memory (wiped when dropped); the private key only leaves sealed
// under it, and its clear bytes are wiped as soon as they are sealed.
struct NewOrgKeys {
  std::string key;  // the organization key under the user key
  std::string public_key;
  std::string encrypted_private_key;
};

// Makes two layers: the user key wraps the new organization key, and the organization key seals
// the private half of a new RSA pair. Whoever can open the first can therefore reach the second.
// An error at any step returns before anything has been sent or stored, so a failed attempt leaves
// nothing to clean up.
AppResult<NewOrgKeys> make_org_keys(const vault::VaultSession& session) {
  auto org_key = crypto::SymmetricKey::generate();
  if (!org_key) return std::unexpected(org_crypto_failure(org_key.error()));
  auto pair = crypto::generate_rsa_key_pair();
  if (!pair) return std::unexpected(org_crypto_failure(pair.error()));
  auto wrapped = crypto::wrap_key_b64(*org_key, session.user_key());
  if (!wrapped) return std::unexpected(org_crypto_failure(wrapped.error()));
  auto sealed = crypto::EncString::encrypt(pair->private_key.span(), *org_key);
  // Replaced before the result of the encryption is tested, so the clear private key is dropped on
  // the failure path too.
  pair->private_key = crypto::SecureBuffer();
  if (!sealed) return std::unexpected(org_crypto_failure(sealed.error()));
  return NewOrgKeys{std::move(*wrapped), std::move(pair->public_key), sealed->fmt()};
}

}  // namespace

CommandAnswer organization_create(AppState* state, CommandArgs& args) {
  auto typed = args.text("name");
  if (!typed) return reject(std::move(typed.error()));

  auto name = validate_name(*typed, kOrgLabel);
  if (!name) return reject(name.error());
  auto ctx = require_account_for_orgs(*state);
  if (!ctx) return reject(ctx.error());
  // Placed after the name and account checks, so a command that is going to be refused does not
  // generate an RSA pair first.
  auto keys = make_org_keys(*ctx->session);
  if (!keys) return reject(keys.error());

  // Each inner pair of braces becomes a JSON member, and "keys" holds a nested object. The private
  // key is present here just in its sealed form.
  const nlohmann::json body{
      {"name", *name},
      {"key", keys->key},
      {"keys", {{"publicKey", keys->public_key}, {"encryptedPrivateKey", keys->encrypted_private_key}}}};
  auto sent = send_org_request(*ctx, api::Method::Post, "/api/organizations", body);
  if (!sent) return reject(sent.error());
  auto answer = clients::read_org_json(*sent);
  if (!answer) return reject(org_api_failure(std::move(answer.error())));
  auto id = clients::read_org_id(*answer);
  if (!id) return reject(org_api_failure(std::move(id.error())));

  // Keeps the same wrapped key that was sent, so the session can open it from the stored row
  // without waiting for the sync to bring it down.
  const store::OrganizationRecord created{ctx->profile_id, *id, *name, keys->key, kOrgOwner, kConfirmedMember};
  {
    auto lists = lock_org_lists();
    auto organizations = ctx->store.list_organizations(ctx->profile_id);
    if (!organizations) return reject(AppError::from_store_error(organizations.error()));
    organizations->push_back(created);
    // Passing nullopt hands over no collection list, as creating an organization does not touch
    // collections. This call also reloads the session keys that the summary below depends on.
    if (auto written = replace_organizations(*ctx, std::move(*organizations), std::nullopt); !written) {
      return reject(written.error());
    }
  }
  sync_after_org_change(*state);

  // Has to follow the rewrite of the list: the key state is read from the session, which learns of
  // the new organization through that reload.
  const auto summary = vault::organization_key_states(*ctx->session, {created});
  std::string out;
  store::JsonWriter writer(out);
  write_organization_summary(writer, summary.front());
  return out;
}

CommandAnswer organization_rename(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));
  auto typed = args.text("name");
  if (!typed) return reject(std::move(typed.error()));

  auto name = validate_name(*typed, kOrgLabel);
  if (!name) return reject(name.error());
  auto ctx = require_account_for_orgs(*state);
  if (!ctx) return reject(ctx.error());
  // With false, both Owner and Admin may rename; the deletion below passes true and admits the
  // Owner alone.
  if (auto manager = require_org_manager(*ctx, *id, false); !manager) return reject(manager.error());
  auto checked = checked_org_id(*id);
  if (!checked) return reject(checked.error());
  if (auto sent =
          send_org_request(*ctx, api::Method::Put, "/api/organizations/" + *checked, nlohmann::json{{"name", *name}});
      !sent) {
    return reject(sent.error());
  }
  {
    auto lists = lock_org_lists();
    auto organizations = ctx->store.list_organizations(ctx->profile_id);
    if (!organizations) return reject(AppError::from_store_error(organizations.error()));
    for (auto& org : *organizations) {
      // The stored id is compared with the text received, the same comparison that found the
      // organization in the role check. Other fields, the wrapped key among them, go back as they
      // were read.
      if (org.id == *id) org.name = *name;
    }
    if (auto written = replace_organizations(*ctx, std::move(*organizations), std::nullopt); !written) {
      return reject(written.error());
    }
  }
  state->notify_lan_peers();
  return answer_null();
}

CommandAnswer organization_delete(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));

  auto ctx = require_account_for_orgs(*state);
  if (!ctx) return reject(ctx.error());
  if (auto owner = require_org_manager(*ctx, *id, true); !owner) return reject(owner.error());
  auto checked = checked_org_id(*id);
  if (!checked) return reject(checked.error());
  if (auto sent = send_org_request(*ctx, api::Method::Delete, "/api/organizations/" + *checked); !sent) {
    return reject(sent.error());
  }
  {
    // One lock covers both lists. Both are read successfully before either is edited, so a failed
    // read writes nothing.
    auto lists = lock_org_lists();
    auto organizations = ctx->store.list_organizations(ctx->profile_id);
    if (!organizations) return reject(AppError::from_store_error(organizations.error()));
    auto collections = ctx->store.list_collections(ctx->profile_id);
    if (!collections) return reject(AppError::from_store_error(collections.error()));
    std::erase_if(*organizations, [&](const store::OrganizationRecord& o) { return o.id == *id; });
    std::erase_if(*collections, [&](const store::CollectionRecord& c) { return c.organization_id == *id; });
    // Both lists go into one transaction, so no stored collection is left pointing at an
    // organization that has been removed.
    if (auto written = replace_organizations(*ctx, std::move(*organizations), std::move(*collections)); !written) {
      return reject(written.error());
    }
  }
  sync_after_org_change(*state);
  return answer_null();
}

// Trusts the changed key of one organization. The session must already have marked the key as
// changed, so this cannot be used to pin an arbitrary organization. The row is then looked up,
// accepted by the session, and the resulting pin is saved for the profile.
CommandAnswer organization_accept_key(AppState* state, CommandArgs& args) {
  auto id = args.text("id");
  if (!id) return reject(std::move(id.error()));

  // Any usual UUID form passes, but the text is then compared as received.
  if (!canonical_uuid(*id)) return reject(AppError::make("INVALID_INPUT", "Identificador inválido"));
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  // Also refuses an id the session has no changed key for, before the store is read.
  if (!v->session->org_key_changed(*id)) {
    return reject(AppError::make("INVALID_INPUT", "A chave desta organização não mudou"));
  }
  auto organizations = v->store.list_organizations(v->session->profile_id());
  if (!organizations) return reject(AppError::from_store_error(organizations.error()));
  // Points into the organizations vector, which must stay alive and unmodified until
  // accept_org_key has used the row.
  const store::OrganizationRecord* found = nullptr;
  for (const auto& org : *organizations) {
    if (org.id == *id) {
      found = &org;
      break;
    }
  }
  if (found == nullptr) return reject(AppError::from_vault_error(vault::VaultError::not_found()));
  // The pin comes out of the session's acceptance, so this has to run before the save.
  auto pin = v->session->accept_org_key(*found);
  if (!pin) return reject(AppError::from_vault_error(pin.error()));
  if (auto saved = v->store.save_org_key_pin(v->session->profile_id(), *pin); !saved) {
    return reject(AppError::from_store_error(saved.error()));
  }
  store::named_logger(kOrgCommandsLog)->info("chave nova da organização {} aceita pela pessoa", *id);
  // Reached only once the pin is stored; an error before this point returns without a notice to
  // the peers or a sync.
  sync_after_org_change(*state);
  return answer_null();
}

}  // namespace tessary::app::commands
