/*
 * Seals an export document under a key derived from a file password and wraps the result in a JSON
 * envelope. export_protected_json draws a fresh salt, gets the key from derive_export_key, then
 * seals a random UUID and the document under that one key. The salt and the KDF settings go into
 * the envelope in clear, because a reader needs them to derive the key again. Turning a JSON value
 * into indented text is a separate step, done by export_json_text.
 */
#include <array>

#include "crypto/base64.h"
#include "crypto/kdf_primitives.h"
#include "crypto/master_key.h"
#include "crypto/secure_buffer.h"
#include "crypto/symmetric.h"
#include "crypto/unicode.h"
#include "vault/ids.h"
#include "vault/transfer/export.h"

namespace tessary::vault {
namespace {

constexpr std::size_t kMinFilePasswordChars = 8;

std::expected<std::string, VaultError> seal_text(std::string_view text, const crypto::SymmetricKey& key,
                                                 crypto::RandomSource& random) {
  auto sealed = crypto::encrypt_text(text, key, random);
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  return std::move(*sealed);
}

}  // namespace

std::expected<crypto::SymmetricKey, VaultError> derive_export_key(std::string_view password,
                                                                  std::span<const std::uint8_t> salt,
                                                                  std::uint32_t iterations) {
  crypto::SecureArray<crypto::MasterKey::kSize> stretched;
  if (auto derived = crypto::pbkdf2_sha256(crypto::as_bytes(password), salt, iterations, stretched.span()); !derived) {
    return std::unexpected(VaultError::crypto(derived.error()));
  }
  // The PBKDF2 output takes the master key's place: the same HKDF extract
  // with a zero salt and "enc"/"mac" expansions.
  const crypto::MasterKey intermediate = crypto::MasterKey::from_bytes(stretched.span());
  auto key = crypto::stretch_master_key(intermediate);
  if (!key) return std::unexpected(VaultError::crypto(key.error()));
  return std::move(*key);
}

std::expected<nlohmann::json, VaultError> export_protected_json(std::string_view document, std::string_view password,
                                                                crypto::RandomSource& random) {
  // The length is counted in Unicode scalars, not bytes: seven "é" take 14 bytes but count as 7
  // and are refused.
  if (crypto::utf8_scalar_count(password) < kMinFilePasswordChars) {
    return std::unexpected(VaultError::invalid_input("A senha do arquivo precisa de pelo menos 8 caracteres"));
  }
  std::array<std::uint8_t, 16> salt_bytes{};
  if (auto filled = random.fill(salt_bytes); !filled) return std::unexpected(VaultError::crypto(filled.error()));
  const std::string salt = crypto::base64_encode(salt_bytes);
  // The salt given to PBKDF2 is the base64 text itself, 24 characters for the 16 random bytes, not
  // the decoded bytes. The import does the same, so decoding it on one side would give another
  // key.
  auto derived = derive_export_key(password, crypto::as_bytes(salt), kExportKdfIterations);
  if (!derived) return std::unexpected(derived.error());
  const crypto::SymmetricKey key = std::move(*derived);

  nlohmann::json envelope = nlohmann::json::object();
  envelope["encrypted"] = true;
  envelope["passwordProtected"] = true;
  envelope["salt"] = salt;
  envelope["kdfType"] = 0;
  envelope["kdfIterations"] = kExportKdfIterations;
  auto uuid = new_uuid_v4(random);
  if (!uuid) return std::unexpected(uuid.error());
  // The UUID's value is not compared with anything on import. It is sealed so that a wrong
  // password shows up as a MAC failure on this short text, before the document is opened.
  auto validation = seal_text(*uuid, key, random);
  if (!validation) return std::unexpected(validation.error());
  envelope["encKeyValidation_DO_NOT_EDIT"] = std::move(*validation);
  auto data = seal_text(document, key, random);
  if (!data) return std::unexpected(data.error());
  envelope["data"] = std::move(*data);
  return envelope;
}

std::expected<std::string, std::string> export_json_text(const nlohmann::json& document) {
  // dump throws when a string is not valid UTF-8; the catch turns that into an error value.
  try {
    return document.dump(2);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace tessary::vault
