/*
 * Makes a vault profile with its keys, saves it and installs its session as the open one. The
 * local path derives everything from a typed password and needs no server; the account path reuses
 * the key and token that an earlier sign-in left in a shared slot. Both save the profile before
 * they install the session, so a failed save leaves the open session as it was. The account path
 * also notes the session mark before it takes the sign-in and hands that mark to the installer, so
 * that a lock in between is not undone.
 */
#include "app/commands/setup/vault_creation.h"

#include <array>
#include <expected>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>

#include "app/commands/status/app_status_answer.h"
#include "app/commands/unlock/recovery_result.h"
#include "app/commands/unlock/session_install.h"
#include "app/runtime.h"
#include "app/state/account_sign_in.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/rsa_keys.h"
#include "crypto/symmetric.h"
#include "crypto/symmetric_key.h"
#include "crypto/unicode.h"
#include "store/clock.h"
#include "store/models/item_text.h"
#include "store/models/json_struct_reader.h"
#include "vault/account.h"
#include "vault/ids.h"
#include "vault/kdf.h"
#include "vault/new_keys.h"
#include "vault/recovery.h"
#include "vault/session.h"

namespace tessary::app::commands {
namespace {

using vault::VaultError;

// The order matters: a key's position is the index that read_local_vault_field switches on, and
// also its place in the array form.
constexpr std::array<std::string_view, 3> local_vault_keys = {"email", "name", "password"};
// The mask has bits 0 and 2 set, for email and password; bit 1, the name, is clear because it may
// be left out.
constexpr store::StructLayout local_vault_layout{"struct LocalVaultInput", local_vault_keys, 0b101};

store::JsonResult<void> read_local_vault_field(LocalVaultInput& input, std::size_t index, store::ValueSlot value) {
  switch (index) {
    case 0: return store::assign(input.email, store::read_text(value));
    case 1: return store::assign(input.name, store::read_opt_text(value));
    default: return store::assign(input.password, store::as_text<crypto::SecretText>(store::read_text(value)));
  }
}

// Goes into both the key derivation and the stored profile. The two must agree, because a later
// unlock derives the key from the profile's number.
constexpr std::uint64_t kLocalIterations = 600000;
// Counted in Unicode scalar values, not bytes: "ação-segura" takes 13 bytes but has 11 characters,
// so it is refused.
constexpr std::size_t kMinPasswordChars = 12;

// Keys, wrapped forms and the profile of a new local vault, with its open
// session. A full key derivation and an RSA key generation: blocking.
std::expected<vault::SessionPtr, VaultError> create_local_session(const LocalVaultInput& input,
                                                                  const store::Clock& clock,
                                                                  const vault::Offload& offload) {
  // The cheap checks come before the slow key work, the password first, so input with two faults
  // reports the password.
  const std::string_view password = input.password.view();
  if (crypto::utf8_scalar_count(password) < kMinPasswordChars) {
    return std::unexpected(VaultError::invalid_input("A senha mestra precisa de pelo menos 12 caracteres"));
  }
  // The same normalised address feeds the key derivation and the profile. If they differed, the
  // password would no longer lead to the same master key at unlock.
  const std::string email = vault::normalize_login_email(input.email);
  // Asks only for an '@' somewhere; an address of nothing but blanks fails here too.
  if (email.find('@') == std::string::npos)
    return std::unexpected(VaultError::invalid_input("Informe um e-mail válido"));

  auto kdf = crypto::KdfConfig::from_params(0, kLocalIterations, std::nullopt, std::nullopt);
  if (!kdf) return std::unexpected(VaultError::crypto(kdf.error()));
  auto keys = vault::make_new_keys(password, email, *kdf, offload);
  if (!keys) return std::unexpected(VaultError::crypto(keys.error()));
  const crypto::MasterKey& master_key = keys->master_key;
  // A reference into `keys`, moved into the session at the very end; the wrapping and sealing
  // below have to happen before that.
  crypto::SymmetricKey& user_key = keys->user_key;
  crypto::RsaKeyPair& pair = keys->key_pair;
  auto id = vault::new_uuid_v4();
  if (!id) return std::unexpected(id.error());

  store::Profile profile;
  profile.id = std::move(*id);
  profile.email = email;
  // A name made only of white space counts as no name and leaves the field unset.
  if (input.name) {
    const std::string_view name = crypto::trim_white_space(*input.name);
    if (!name.empty()) profile.name = std::string(name);
  }
  profile.kdf_type = 0;
  profile.kdf_iterations = static_cast<std::int64_t>(kLocalIterations);
  // The keys form a chain: the master key wraps the user key, and the user key seals the private
  // key. The profile receives just these protected forms and the public key.
  auto wrapped = crypto::wrap_user_key(user_key, master_key);
  if (!wrapped) return std::unexpected(VaultError::crypto(wrapped.error()));
  profile.encrypted_user_key = std::move(*wrapped);
  profile.public_key = std::move(pair.public_key);
  auto sealed = crypto::encrypt_text(pair.private_key.view(), user_key);
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  profile.encrypted_private_key = std::move(*sealed);
  auto verifier = crypto::local_unlock_verifier(master_key);
  if (!verifier) return std::unexpected(VaultError::crypto(verifier.error()));
  profile.local_verifier = std::move(*verifier);
  profile.sync_enabled = false;
  profile.created_at = store::now_rfc3339(clock);
  // Copied rather than read from the clock again, so a new profile has two equal times.
  profile.updated_at = profile.created_at;
  return vault::VaultSession::create(std::move(profile), std::move(user_key));
}

// Empties the slot under its lock, so two calls cannot both get the same sign-in. It is not put
// back if a later step fails; the user then has to sign in again.
std::optional<PendingLogin> take_pending_login(AppState& state) {
  auto lock = state.sign_ins().login();
  return std::exchange(*lock, std::nullopt);
}

// Turns the sign-in into a profile and an open session without saving or installing either; the
// caller does both.
AppResult<vault::InstalledLogin> account_vault_of(AppState& state, const store::Store& store,
                                                  const PendingLogin& pending) {
  auto profiles = store.list_profiles();
  if (!profiles) return std::unexpected(AppError::from_store_error(profiles.error()));
  std::optional<store::Profile> existing;
  for (auto& profile : *profiles) {
    // Only a syncing profile can match. A local vault with the same e-mail is passed over and
    // stays separate.
    if (profile.sync_enabled && profile.email == pending.email) {
      existing = std::move(profile);
      break;
    }
  }
  // The server issued the pending token to the device the sign-in named.
  AppResult<std::string> device = pending.device_identifier;
  if (device->empty()) {
    // Reached only when the sign-in named no device: the existing profile's identifier comes next,
    // then the one of this data folder.
    device = existing ? profile_device_identifier(state, *existing) : state.data_folder().device_identifier();
  }
  if (!device) return std::unexpected(device.error());
  // Must come before the fixed-size span below, which requires exactly kSize bytes.
  if (pending.key.size() != crypto::MasterKey::kSize) {
    return std::unexpected(AppError::make("NOT_LOGGED_IN", "Entre na Conta Tessary"));
  }
  // The account's KDF, as the sign-in answer states it.
  const api::TokenResponse& token = pending.token;
  // A missing type or iteration count is passed on as 0, while memory and parallelism stay absent.
  // The SSO path writes its settings into the token beforehand for this reason.
  auto kdf =
      vault::kdf_from(token.kdf.value_or(0), token.kdf_iterations.value_or(0), token.kdf_memory, token.kdf_parallelism);
  if (!kdf) return std::unexpected(AppError::from_vault_error(kdf.error()));
  // Cloned because the caller still needs the token, to cache its access part after the install.
  const vault::AccountLogin login{
      token.clone(),
      crypto::MasterKey::from_bytes(std::span<const std::uint8_t, crypto::MasterKey::kSize>(pending.key.span())), *kdf,
      pending.secret.clone()};
  auto installed = vault::install_account_login(existing, login,
                                                {.email = pending.email,
                                                 .server_url = pending.server_url,
                                                 .tenant_slug = pending.tenant_slug,
                                                 .device_identifier = *device},
                                                store.clock());
  if (!installed) return std::unexpected(AppError::from_vault_error(installed.error()));
  return std::move(*installed);
}

}  // namespace

store::JsonResult<LocalVaultInput> read_local_vault_input(nlohmann::json& value) {
  return store::read_struct<LocalVaultInput>(store::ValueSlot{value}, local_vault_layout, read_local_vault_field);
}

CommandAnswer setup_create_local_vault(AppState* state, CommandArgs& args) {
  auto input = args.record("input", read_local_vault_input);
  if (!input) return reject(std::move(input.error()));
  auto store = state->store_slot().require();
  if (!store) return reject(store.error());

  auto session = create_local_session(*input, store->clock(), blocking_offload(state->runtime()));
  if (!session) return reject(AppError::from_vault_error(session.error()));
  auto recovery = vault::create_local_recovery_code(**session, store->clock());
  if (!recovery) return reject(AppError::from_vault_error(recovery.error()));
  // The profile to save is the one returned with the recovery code, since it carries the wrapped
  // recovery key; the profile made earlier lacks it.
  if (auto saved = store->save_profile(recovery->profile); !saved) {
    return reject(AppError::from_store_error(saved.error()));
  }
  if (auto done = install_and_remember(*state, *session); !done) return reject(done.error());

  // Built after the install, so that the status already names the new vault as unlocked.
  auto status = build_app_status(*state);
  if (!status) return reject(status.error());
  return recovery_result_to_json(RecoveryResult{std::move(*status), crypto::SecretText(recovery->code.view())});
}

CommandAnswer setup_create_account_vault(AppState* state, CommandArgs&) {
  auto store = state->store_slot().require();
  if (!store) return reject(store.error());
  // Read before the sign-in is taken: a lock from here on must not be undone.
  const SessionMark before = state->sessions().mark();
  auto pending = take_pending_login(*state);
  // A sign-in made before the last lock belongs to what that lock ended.
  if (!pending || pending->epoch != before.epoch) {
    return reject(AppError::make("NOT_LOGGED_IN", "Entre na Conta Tessary"));
  }

  auto built = account_vault_of(*state, *store, *pending);
  if (!built) return reject(built.error());
  if (auto saved = store->save_profile(built->profile); !saved) {
    return reject(AppError::from_store_error(saved.error()));
  }
  const std::string profile_id = built->profile.id;
  // Uses the mark the installer passes in, because `before` describes the state prior to the new
  // session. The result is dropped: a token that was not cached does not fail the command.
  const auto cache_token = [&](const SessionMark& mark) {
    (void)state->sessions().cache_access_token_for(mark, pending->token.access_token.clone(),
                                                   pending->token.expires_in);
  };
  if (auto done = install_and_remember(*state, built->session, before, cache_token); !done) {
    return reject(done.error());
  }
  // Runs only once the session is installed; it leaves a sync requested for the new vault.
  start_account_follow_up(*state, built->session);
  return app_status_answer(*state);
}

}  // namespace tessary::app::commands
