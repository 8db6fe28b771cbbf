#include "app/commands/account/password_change.h"

#include <cstdint>
#include <utility>

#include "api/request.h"
#include "app/background/relogin.h"
#include "app/commands/account/account_guard.h"
#include "app/state/app_state.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/secret_text.h"
#include "crypto/unicode.h"
#include "store/models/json_writer.h"
#include "store/models/record_writer.h"
#include "vault/account.h"
#include "vault/kdf.h"
#include "vault/password_hint.h"

namespace tessary::app::commands {
namespace {

// The hint rules: at most 50 characters, and none that gives the password away.
std::expected<std::optional<std::string>, vault::VaultError> checked_hint(const std::optional<std::string>& hint,
                                                                          std::string_view new_password) {
  if (!hint) return std::optional<std::string>();
  const std::string_view trimmed = crypto::trim_white_space(*hint);
  if (trimmed.empty()) return std::optional<std::string>();
  if (crypto::utf8_scalar_count(trimmed) > 50) {
    return std::unexpected(vault::VaultError::invalid_input("A dica pode ter no máximo 50 caracteres"));
  }
  if (vault::hint_reveals_password(trimmed, new_password)) {
    return std::unexpected(vault::VaultError::invalid_input("A dica não pode conter a senha mestra"));
  }
  return std::optional<std::string>(std::string(trimmed));
}

// The answer of a password change: whether the new sign-in took, and what
// the user is told when it did not.
struct PasswordChangeResult {
  bool signed_in = false;
  std::optional<std::string> message;
};

std::string result_json(bool signed_in, const std::optional<std::string>& message) {
  using R = PasswordChangeResult;
  static constexpr auto kFields =
      std::tuple{answer_field("signedIn", &R::signed_in), answer_field("message", &R::message)};
  std::string text;
  store::JsonWriter out(text);
  write_record(out, PasswordChangeResult{signed_in, message}, kFields);
  return text;
}

std::string relogin_failure_text(const AppError& error) {
  if (error.code == "TWO_FACTOR_REQUIRED") {
    return "Senha trocada. Digite o código de verificação em duas etapas para voltar a sincronizar";
  }
  return "Senha trocada. Entre de novo para voltar a sincronizar: " + error.message;
}

struct TypedPasswords {
  crypto::SecretText current;
  crypto::SecretText next;
  std::optional<std::string> hint;
};

ArgResult<TypedPasswords> read_passwords(CommandArgs& args) {
  auto current = args.secret("current");
  if (!current) return std::unexpected(std::move(current.error()));
  auto next = args.secret("newPassword");
  if (!next) return std::unexpected(std::move(next.error()));
  auto hint = args.opt_text("hint");
  if (!hint) return std::unexpected(std::move(hint.error()));
  return TypedPasswords{std::move(*current), std::move(*next), std::move(*hint)};
}

}  // namespace

std::expected<PreparedPasswordChange, vault::VaultError> prepare_password_change(const vault::VaultSession& session,
                                                                                 std::string_view current,
                                                                                 std::string_view new_password,
                                                                                 const std::optional<std::string>& hint,
                                                                                 const store::Clock& clock) {
  store::Profile profile = session.profile();
  auto kdf = vault::kdf_from(profile.kdf_type, profile.kdf_iterations, profile.kdf_memory, profile.kdf_parallelism);
  if (!kdf) return std::unexpected(kdf.error());
  // The current password is proven before any rule of the new one is checked.
  auto current_key = crypto::derive_master_key(current, profile.email, *kdf);
  if (!current_key) return std::unexpected(vault::VaultError::crypto(current_key.error()));
  if (!crypto::local_unlock_verifier_matches(*current_key, profile.local_verifier)) {
    return std::unexpected(vault::VaultError::wrong_password());
  }
  if (crypto::utf8_scalar_count(new_password) < 12) {
    return std::unexpected(vault::VaultError::invalid_input("A senha mestra precisa de pelo menos 12 caracteres"));
  }
  if (new_password == current) {
    return std::unexpected(vault::VaultError::invalid_input("A nova senha precisa ser diferente da atual"));
  }
  auto trimmed_hint = checked_hint(hint, new_password);
  if (!trimmed_hint) return std::unexpected(trimmed_hint.error());

  // The account's KDF settings stay as they are.
  auto new_key = crypto::derive_master_key(new_password, profile.email, *kdf);
  if (!new_key) return std::unexpected(vault::VaultError::crypto(new_key.error()));
  auto wrapped = crypto::wrap_user_key(session.user_key(), *new_key);
  if (!wrapped) return std::unexpected(vault::VaultError::crypto(wrapped.error()));
  auto verifier = crypto::local_unlock_verifier(*new_key);
  if (!verifier) return std::unexpected(vault::VaultError::crypto(verifier.error()));
  auto current_hash = crypto::hash_master_password(*current_key, current);
  if (!current_hash) return std::unexpected(vault::VaultError::crypto(current_hash.error()));
  auto new_hash = crypto::hash_master_password(*new_key, new_password);
  if (!new_hash) return std::unexpected(vault::VaultError::crypto(new_hash.error()));

  profile.encrypted_user_key = *wrapped;
  profile.local_verifier = std::move(*verifier);
  profile.encrypted_refresh_token.reset();
  profile.updated_at = store::now_rfc3339(clock);
  // Both master keys wipe themselves here.
  return PreparedPasswordChange{std::move(profile), std::move(*current_hash), std::move(*new_hash), std::move(*wrapped),
                                std::move(*trimmed_hint)};
}

CommandAnswer account_password_change(AppState* state, CommandArgs& args) {
  auto typed = read_passwords(args);
  if (!typed) return reject(std::move(typed.error()));
  // The epoch before the session: a lock in between shows as a moved epoch.
  const std::uint64_t epoch = state->sessions().epoch();
  auto session = state->sessions().require();
  if (!session) return reject(session.error());
  const std::string profile_id = (*session)->profile_id();

  // Command bodies run on the blocking pool, so both derivations do too.
  auto prepared =
      prepare_password_change(**session, typed->current.view(), typed->next.view(), typed->hint, *state->wall_clock());
  if (!prepared) return reject(AppError::from_vault_error(prepared.error()));
  auto open = state->store_slot().require();
  if (!open) return reject(open.error());

  if (!(*session)->sync_enabled()) {
    if (auto saved = open->save_profile(prepared->profile); !saved) {
      return reject(AppError::from_store_error(saved.error()));
    }
    (*session)->set_profile(prepared->profile);
    return result_json(false, std::nullopt);
  }

  auto ctx = account_api_client(*state);
  if (!ctx) return reject(ctx.error());
  const SecretBody body({{"key", prepared->key},
                         {"masterPasswordHash", prepared->master_password_hash.view()},
                         {"masterPasswordHint", prepared->hint ? nlohmann::json(*prepared->hint) : nlohmann::json()},
                         {"newMasterPasswordHash", prepared->new_master_password_hash.view()}});
  auto sent = api::request_json(ctx->client, api::Method::Post, "/api/accounts/password", ctx->access_token,
                                ctx->tenant, body.value);
  if (!sent) return reject(map_password_error(AppError::from_vault_error(vault::VaultError::api(sent.error()))));

  // The server holds the new password now: the row follows it even when the
  // vault was locked meanwhile, so the next unlock takes the new password.
  if (auto saved = open->save_profile(prepared->profile); !saved) {
    return reject(AppError::from_store_error(saved.error()));
  }
  (*session)->set_profile(prepared->profile);

  // From here on only the session this change began with may be touched: a
  // lock, or another profile unlocked, during the server work wins, and no
  // token, flag or status of the vault now in place is changed.
  const auto locked_meanwhile = [] { return result_json(false, relogin_failure_text(AppError::locked())); };
  if (!state->sessions().replace(profile_id, epoch, *session)) return locked_meanwhile();
  session->reset();
  state->sessions().clear_cached_token();
  auto password = crypto::SecureBuffer::copy_of(typed->next.view());
  auto renewed = background::relogin_since(*state, password, std::nullopt, SessionMark{epoch, profile_id});
  if (renewed) {
    // Signed in: a sync that fails now keeps the status it ends in; it is
    // no reason to ask for another sign-in.
    (void)state->run_sync();
    return result_json(true, std::nullopt);
  }
  if (renewed.error().code == "LOCKED") return locked_meanwhile();

  state->sessions().set_session_expired(true);
  const std::string text = relogin_failure_text(renewed.error());
  SyncStatus status = state->sync_coordinator().sync_status();
  status.state = "needs_login";
  status.message = text;
  state->sync_coordinator().emit_sync_status(std::move(status));
  return result_json(false, text);
}

}  // namespace tessary::app::commands
