/*
 * Turns the `options` argument into generator settings and answers with the generated password or
 * passphrase. A layout lists the keys and which are required, read_struct walks the JSON by that
 * layout, and a field reader stores each value by its index. The commands then pass the options to
 * the vault's generator, which judges ranges such as the length.
 */
#include "app/commands/generator/generator_commands.h"

#include <array>
#include <string_view>

#include "crypto/secret_text.h"
#include "store/models/json_struct_reader.h"
#include "vault/generator.h"

namespace tessary::app::commands {
namespace {

using store::assign;
using store::ValueSlot;

// A key's position here is the case number in read_password_field and the place of its value in
// the array form, so all three must change together.
constexpr std::array<std::string_view, 6> password_keys = {"length", "uppercase", "lowercase",
                                                           "digits", "symbols",   "avoidAmbiguous"};
// Bit i makes key i required. Bit 5 is clear, so avoidAmbiguous may be left out.
constexpr store::StructLayout password_layout{"struct PasswordOptions", password_keys, 0b011111};

constexpr std::array<std::string_view, 4> passphrase_keys = {"words", "separator", "capitalize", "includeNumber"};
constexpr store::StructLayout passphrase_layout{"struct PassphraseOptions", passphrase_keys, 0b1111};

store::JsonResult<void> read_password_field(vault::PasswordOptions& o, std::size_t index, ValueSlot value) {
  switch (index) {
    case 0: return assign(o.length, store::read_u64(value));
    case 1: return assign(o.uppercase, store::read_bool(value));
    case 2: return assign(o.lowercase, store::read_bool(value));
    case 3: return assign(o.digits, store::read_bool(value));
    case 4: return assign(o.symbols, store::read_bool(value));
    // Stands for index 5; a seventh key without its own case would end up here and overwrite
    // avoidAmbiguous.
    default: return assign(o.avoidAmbiguous, store::read_bool(value));
  }
}

store::JsonResult<void> read_passphrase_field(vault::PassphraseOptions& o, std::size_t index, ValueSlot value) {
  switch (index) {
    case 0: return assign(o.words, store::read_u64(value));
    case 1: return assign(o.separator, store::read_text(value));
    case 2: return assign(o.capitalize, store::read_bool(value));
    default: return assign(o.includeNumber, store::read_bool(value));
  }
}

// The generator's refusal, or the secret as the answer.
CommandAnswer answer_generated(const std::expected<crypto::SecretText, vault::VaultError>& generated) {
  if (!generated) return reject(AppError::from_vault_error(generated.error()));
  return answer_string(generated->view());
}

}  // namespace

store::JsonResult<vault::PasswordOptions> read_password_options(nlohmann::json& value) {
  // Every member but avoidAmbiguous is required, so only its default (false) shows.
  return store::read_struct<vault::PasswordOptions>(ValueSlot{value}, password_layout, read_password_field);
}

store::JsonResult<vault::PassphraseOptions> read_passphrase_options(nlohmann::json& value) {
  return store::read_struct<vault::PassphraseOptions>(ValueSlot{value}, passphrase_layout, read_passphrase_field);
}

CommandAnswer generate_password(AppState*, CommandArgs& args) {
  // A fault in reading is rejected as plain text naming the argument and command, whereas a
  // refusal by the generator below becomes an AppError.
  auto options = args.record("options", read_password_options);
  if (!options) return reject(std::move(options.error()));
  return answer_generated(vault::make_password(*options));
}

CommandAnswer generate_passphrase(AppState*, CommandArgs& args) {
  auto options = args.record("options", read_passphrase_options);
  if (!options) return reject(std::move(options.error()));
  return answer_generated(vault::make_passphrase(*options));
}

}  // namespace tessary::app::commands
