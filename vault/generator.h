#pragma once
// Password and passphrase generator.

#include <cstdint>
#include <expected>
#include <string>

#include "crypto/random.h"
#include "crypto/secret_text.h"
#include "vault/vault_error.h"

namespace tessary::vault {

struct PasswordOptions {
  std::uint64_t length = 20;
  bool uppercase = true;
  bool lowercase = true;
  bool digits = true;
  bool symbols = false;
  bool avoidAmbiguous = false;
};

struct PassphraseOptions {
  std::uint64_t words = 5;
  std::string separator = "-";
  bool capitalize = false;
  bool includeNumber = false;
};

// A password of `length` (5..128) characters with at least one character of
// every chosen set (lower-case alone when none is chosen), shuffled. Fails with
// InvalidInput "O tamanho deve ficar entre 5 e 128", or Crypto when the random
// source fails.
[[nodiscard]] std::expected<crypto::SecretText, VaultError> make_password(
    const PasswordOptions& options, crypto::RandomSource& random = crypto::system_random());

// `words` (3..20) words of the built-in list joined by the separator, with an
// optional number 0..99 appended. Fails with InvalidInput "Use de 3 a 20
// palavras", or Crypto when the random source fails.
[[nodiscard]] std::expected<crypto::SecretText, VaultError> make_passphrase(
    const PassphraseOptions& options, crypto::RandomSource& random = crypto::system_random());

// The options of the generated passwords of database users: 24 letters and
// digits without ambiguous characters.
[[nodiscard]] PasswordOptions database_user_password_options();

}  // namespace tessary::vault
