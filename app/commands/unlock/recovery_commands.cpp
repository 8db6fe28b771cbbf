/*
 * Lets a local vault be reopened with a recovery code, replaces that code, and saves it as a
 * printable text file. Recovery opens the stored wrapping with the code to get the user key, wraps
 * the same key under the new master password, opens a session on the result and makes a fresh
 * code. The stored profile changes only when vault_recover saves it; after that point its failures
 * carry the new code too. Regenerating asks for the master password and puts the session's profile
 * back if the save fails. Saving the kit only needs a well-formed code and a path.
 */
#include "app/commands/unlock/recovery_commands.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/commands/files/local_files.h"
#include "app/commands/files/path_checks.h"
#include "app/commands/session/unlocked_vault.h"
#include "app/commands/status/app_status_answer.h"
#include "app/commands/unlock/recovery_result.h"
#include "app/commands/unlock/session_install.h"
#include "app/commands/unlock/unlock_commands.h"
#include "app/error.h"
#include "crypto/account_recovery.h"
#include "crypto/crypto_error.h"
#include "crypto/enc_string.h"
#include "crypto/kdf_config.h"
#include "crypto/master_key.h"
#include "crypto/symmetric.h"
#include "crypto/symmetric_key.h"
#include "crypto/unicode.h"
#include "store/log.h"
#include "store/models/json_struct_reader.h"
#include "vault/org_keys.h"
#include "vault/recovery.h"

namespace tessary::app::commands {
namespace {

using crypto::CryptoErrorKind;
using vault::VaultError;

constexpr const char* kLogTarget = "tessary_desktop_lib::commands::recovery";
// Applied to a recovered vault whatever settings its profile had before.
constexpr std::int64_t kRecoveryIterations = 600000;
// Counted in Unicode scalar values, not bytes: "ã" as one code point counts once, though it takes
// two bytes in UTF-8.
constexpr std::size_t kMinPasswordChars = 12;
constexpr std::string_view kNoRecoveryKey = "Este cofre não tem chave de recuperação";
constexpr std::string_view kWrongCode = "Código de recuperação incorreto";
constexpr std::string_view kMalformedCode = "Código de recuperação em formato inválido";

struct RecoverInput {
  std::string profile_id;
  crypto::SecretText code;
  crypto::SecretText new_password;
};

constexpr std::array<std::string_view, 3> recover_keys = {"profileId", "code", "newPassword"};
// The three set bits make each key required. The order of the keys gives the index handled in
// read_recover_field.
constexpr store::StructLayout recover_layout{"struct RecoverInput", recover_keys, 0b111};

store::JsonResult<void> read_recover_field(RecoverInput& input, std::size_t index, store::ValueSlot value) {
  switch (index) {
    case 0: return store::assign(input.profile_id, store::read_text(value));
    case 1: return store::assign(input.code, store::as_text<crypto::SecretText>(store::read_text(value)));
    default: return store::assign(input.new_password, store::as_text<crypto::SecretText>(store::read_text(value)));
  }
}

store::JsonResult<RecoverInput> read_recover_input(nlohmann::json& value) {
  return store::read_struct<RecoverInput>(store::ValueSlot{value}, recover_layout, read_recover_field);
}

struct KitInput {
  std::string email;
  std::string path;
  crypto::SecretText code;
};

constexpr std::array<std::string_view, 3> kit_keys = {"email", "path", "code"};
constexpr store::StructLayout kit_layout{"struct RecoveryKitInput", kit_keys, 0b111};

store::JsonResult<void> read_kit_field(KitInput& input, std::size_t index, store::ValueSlot value) {
  switch (index) {
    case 0: return store::assign(input.email, store::read_text(value));
    case 1: return store::assign(input.path, store::read_text(value));
    default: return store::assign(input.code, store::as_text<crypto::SecretText>(store::read_text(value)));
  }
}

store::JsonResult<KitInput> read_kit_input(nlohmann::json& value) {
  return store::read_struct<KitInput>(store::ValueSlot{value}, kit_layout, read_kit_field);
}

// The errors of reading the stored wrapping and the typed code, as the user
// should read them.
VaultError recovery_error(const crypto::CryptoError& error) {
  // A code of the right shape but the wrong value shows itself only as a failed MAC or decryption,
  // so those read as a wrong code. Other kinds keep their own error, since retyping the code would
  // not help.
  switch (error.kind()) {
    case CryptoErrorKind::InvalidMac:
    case CryptoErrorKind::DecryptionFailed:
    case CryptoErrorKind::MissingMac: return VaultError::invalid_input(std::string(kWrongCode));
    case CryptoErrorKind::InvalidRecoveryCode: return VaultError::invalid_input(std::string(kMalformedCode));
    default: return VaultError::crypto(error);
  }
}

// The user key out of the stored wrapping. Only the MAC-checked form is
// opened: a wrapping without a MAC proves nothing about the code and is
// never written by the program, so it reads as a wrong code.
std::expected<crypto::SymmetricKey, VaultError> open_recovery_wrapping(std::string_view wrapped,
                                                                       std::string_view code) {
  // The stored value first: a broken one is reported whatever was typed.
  auto parsed = crypto::EncString::parse(wrapped);
  if (!parsed) return std::unexpected(recovery_error(parsed.error()));
  auto key = crypto::recovery_code_key(code);
  if (!key) return std::unexpected(recovery_error(key.error()));
  // Tested after the code was decoded, so a malformed code is still reported as malformed. Type 0
  // is the form without a MAC.
  if (parsed->type() == 0) return std::unexpected(VaultError::invalid_input(std::string(kWrongCode)));
  auto plain = crypto::open_type2(*parsed, *key);
  if (!plain) return std::unexpected(recovery_error(plain.error()));
  auto user_key = crypto::SymmetricKey::from_bytes(plain->span());
  // The MAC has matched by now, so the code was right and the fault lies in the wrapped bytes;
  // hence no mapping to a wrong code.
  if (!user_key) return std::unexpected(VaultError::crypto(user_key.error()));
  return std::move(*user_key);
}

AppError with_code(AppError error, const crypto::SecureBuffer& code) {
  // Details that are already an object keep their entries and gain the code; anything else is
  // replaced by an object, as a key could not be added to it.
  if (!error.details || !error.details->is_object()) error.details = nlohmann::json::object();
  (*error.details)["recoveryCode"] = std::string(code.view());
  return error;
}

}  // namespace

// Works on its own copy of the profile and writes nothing to the store. A failure at any step
// therefore leaves the stored row and the old code as they were; the caller has to save the
// returned profile.
std::expected<RecoveredVault, VaultError> recover_local_vault(store::Profile profile, crypto::SecretText code,
                                                              crypto::SecretText new_password,
                                                              const store::Clock& clock) {
  // A profile with sync enabled is refused even when it holds a wrapping.
  if (!profile.recovery_key_wrapped || profile.sync_enabled) {
    return std::unexpected(VaultError::invalid_input(std::string(kNoRecoveryKey)));
  }
  if (crypto::utf8_scalar_count(new_password.view()) < kMinPasswordChars) {
    return std::unexpected(VaultError::invalid_input("A senha mestra precisa de pelo menos 12 caracteres"));
  }
  auto user_key = open_recovery_wrapping(*profile.recovery_key_wrapped, code.view());
  if (!user_key) return std::unexpected(std::move(user_key.error()));

  auto kdf = crypto::KdfConfig::from_params(0, kRecoveryIterations, std::nullopt, std::nullopt);
  if (!kdf) return std::unexpected(VaultError::crypto(kdf.error()));
  auto master_key = crypto::derive_master_key(new_password.view(), profile.email, *kdf);
  if (!master_key) return std::unexpected(VaultError::crypto(master_key.error()));

  // The four settings must be the ones the master key was derived with above, or the next unlock
  // would derive another key. Memory and parallelism are cleared because the new settings use
  // neither.
  profile.kdf_type = 0;
  profile.kdf_iterations = kRecoveryIterations;
  profile.kdf_memory = std::nullopt;
  profile.kdf_parallelism = std::nullopt;
  // The user key itself stays the same, so what is encrypted under it remains readable; only its
  // wrapping changes.
  auto wrapped = crypto::wrap_user_key(*user_key, *master_key);
  if (!wrapped) return std::unexpected(VaultError::crypto(wrapped.error()));
  profile.encrypted_user_key = std::move(*wrapped);
  auto verifier = crypto::local_unlock_verifier(*master_key);
  if (!verifier) return std::unexpected(VaultError::crypto(verifier.error()));
  profile.local_verifier = std::move(*verifier);

  // Opened from the rewritten profile with the new master key, so an error here stops the recovery
  // before the caller saves anything.
  auto session = vault::VaultSession::open(std::move(profile), *master_key);
  if (!session) return std::unexpected(std::move(session.error()));
  // The profile to save is the one returned with the code, not the one built above, which has been
  // moved into the session.
  auto next = vault::create_local_recovery_code(**session, clock);
  if (!next) return std::unexpected(std::move(next.error()));
  return RecoveredVault{std::move(*session), std::move(next->profile), std::move(next->code)};
}

crypto::SecretText recovery_kit_text(std::string_view email, std::string_view code) {
  const std::array<std::string_view, 10> lines = {
      "TESSARY PARA LINUX — KIT DE RECUPERAÇÃO",
      "",
      "Cofre: ",
      "Código de recuperação: ",
      "",
      "Use este código em \"Esqueci a senha mestra\", na tela de desbloqueio,",
      "para criar uma nova senha mestra sem perder o cofre.",
      "",
      "Guarde este arquivo fora do computador (impresso ou num pen drive) e não o",
      "compartilhe: quem tiver o código e acesso ao computador pode abrir o cofre.",
  };
  crypto::SecretText text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text.append(lines[i]);
    // The email and the code go in by position, after "Cofre: " at index 2 and the code's label at
    // index 3. A line added above them has to shift both numbers.
    if (i == 2) text.append(email);
    if (i == 3) text.append(code);
    text.append("\r\n");
  }
  return text;
}

CommandAnswer vault_recover(AppState* state, CommandArgs& args) {
  auto input = args.record("input", read_recover_input);
  if (!input) return reject(std::move(input.error()));
  auto store = state->store_slot().require();
  if (!store) return reject(store.error());
  auto profile = store->get_profile(input->profile_id);
  if (!profile) return reject(AppError::from_store_error(profile.error()));
  // Two levels: the outer result is a store failure, the inner optional is empty when no profile
  // has this id.
  if (!*profile) return reject(AppError::make("NOT_FOUND", "Perfil não encontrado"));

  auto recovered =
      recover_local_vault(std::move(**profile), std::move(input->code), std::move(input->new_password), store->clock());
  if (!recovered) return reject(AppError::from_vault_error(recovered.error()));
  // The point of no return. Up to a failed save the old password and code still apply, so those
  // refusals do not mention the new code.
  if (auto saved = store->save_profile(recovered->profile); !saved) {
    return reject(AppError::from_store_error(saved.error()));
  }
  // From here the new password and only the new code open the vault: every
  // answer, failures included, hands the code over.
  const crypto::SecureBuffer& code = recovered->code;
  if (auto keys = vault::refresh_org_keys(*store, *recovered->session); !keys) {
    return reject(with_code(AppError::from_vault_error(keys.error()), code));
  }
  if (auto done = install_and_remember(*state, recovered->session); !done) {
    return reject(with_code(done.error(), code));
  }
  // A failure here is only logged: the vault is already saved and installed, so the recovery still
  // counts as done and the user gets the code.
  if (auto migrated = migrate_private_key_if_needed(*state); !migrated) {
    store::named_logger(kLogTarget)->warn("migração da chave privada local adiada: {}", migrated.error().message);
  }
  auto status = build_app_status(*state);
  if (!status) return reject(with_code(status.error(), code));
  return recovery_result_to_json(RecoveryResult{std::move(*status), crypto::SecretText(code.view())});
}

CommandAnswer recovery_regenerate(AppState* state, CommandArgs& args) {
  auto typed = args.secret("password");
  if (!typed) return reject(std::move(typed.error()));
  if (auto checked = require_master_password(*state, typed->view()); !checked) return reject(checked.error());
  // The store is taken before the code is made: without one the session
  // stays as it is and the previous code keeps working.
  auto v = unlocked_vault(*state);
  if (!v) return reject(v.error());
  // A copy, not a reference: making the code can change the session's profile, and this is what
  // the failed save below puts back.
  const store::Profile before = v->session->profile();
  auto next = vault::create_local_recovery_code(*v->session, v->store.clock());
  if (!next) return reject(AppError::from_vault_error(next.error()));
  if (auto saved = v->store.save_profile(next->profile); !saved) {
    // The session keeps matching the stored row, whose code still works.
    v->session->set_profile(before);
    return reject(AppError::from_store_error(saved.error()));
  }
  return answer_string(next->code.view());
}

CommandAnswer recovery_kit_save(AppState* state, CommandArgs& args) {
  auto input = args.record("input", read_kit_input);
  if (!input) return reject(std::move(input.error()));
  // Only the form is checked and the decoded value is dropped. Whether the code opens a vault is
  // not tested, and none has to be unlocked.
  if (!crypto::decode_recovery_code(input->code.view())) {
    return reject(AppError::make("INVALID_INPUT", "Código de recuperação inválido"));
  }
  constexpr std::array<std::string_view, 1> extensions = {"txt"};
  auto path = check_file_path(input->path, extensions);
  if (!path) return reject(path.error());
  // Blanks around the email and the code are left out of the file; the decoding above saw the code
  // as typed.
  const crypto::SecretText text =
      recovery_kit_text(crypto::trim_white_space(input->email), crypto::trim_white_space(input->code.view()));
  if (auto written = write_file_replacing(std::filesystem::path(*path), text.view(), temporaries_of(state)); !written) {
    return reject(written.error());
  }
  return answer_null();
}

}  // namespace tessary::app::commands
