/*
 * Derives the master key from password and email, then derives from it the values that depend on
 * it: a password hash, a local unlock verifier and a stretched encryption and MAC key pair. The
 * stretched pair wraps the user key, and unwrapping repeats the same derivation. Raw key material
 * is written into SecureArray storage, and a failed step returns its error at once.
 */
#include "crypto/master_key.h"

#include "crypto/aes_hmac.h"
#include "crypto/base64.h"
#include "crypto/enc_string.h"
#include "crypto/kdf_primitives.h"
#include "crypto/labels.h"
#include "crypto/symmetric.h"
#include "crypto/unicode.h"

namespace tessary::crypto {

// Spellings that differ only in letter case or outer white space give one salt. Changing this
// normalisation would change the master key of affected accounts.
std::string email_salt(std::string_view email) { return std::string(trim_white_space(to_lower(email))); }

std::expected<MasterKey, CryptoError> derive_master_key(std::string_view password, std::string_view email,
                                                        const KdfConfig& kdf) {
  const std::string salt = email_salt(email);
  const auto* params = kdf.pbkdf2();
  // The pointer is null when the config holds the other alternative, Argon2id.
  if (!params) return std::unexpected(CryptoError::unsupported_kdf("Argon2id"));
  // from_params never makes a zero count; the check keeps the contract if that changes.
  if (params->iterations == 0) return std::unexpected(CryptoError::invalid_kdf("iterações = 0"));
  SecureArray<MasterKey::kSize> out;
  if (auto ok = pbkdf2_sha256(as_bytes(password), as_bytes(salt), params->iterations, out.span()); !ok) {
    return std::unexpected(ok.error());
  }
  return MasterKey::from_bytes(out.span());
}

std::expected<SecureBuffer, CryptoError> hash_master_password(const MasterKey& key, std::string_view password) {
  SecureArray<32> raw;
  // The roles are turned round: the master key is the PBKDF2 password and the password is the
  // salt. With one iteration and 32 output bytes this is a single HMAC over the password followed
  // by the block index 00 00 00 01.
  if (auto ok = pbkdf2_sha256(key.raw(), as_bytes(password), 1, raw.span()); !ok) return std::unexpected(ok.error());
  return base64_encode_secret(raw.span());
}

std::expected<std::string, CryptoError> local_unlock_verifier(const MasterKey& key) {
  SecureArray<32> raw;
  if (auto ok = hkdf_sha256(as_bytes(labels::kVerifierSalt), key.raw(), as_bytes(labels::kVerifierInfo), raw.span());
      !ok) {
    return std::unexpected(ok.error());
  }
  return base64_encode(raw.span());
}

// Recomputes the verifier and compares the Base64 texts, so the stored text must match character
// for character. A failed derivation counts as no match.
bool local_unlock_verifier_matches(const MasterKey& key, std::string_view stored) {
  const auto computed = local_unlock_verifier(key);
  return computed && constant_time_equal(as_bytes(*computed), as_bytes(stored));
}

std::expected<SymmetricKey, CryptoError> stretch_master_key(const MasterKey& key) {
  // HMAC pads a short key with zeros, so 32 zero bytes give the same PRK as an empty salt.
  static constexpr std::uint8_t kZeroSalt[32] = {};
  SecureArray<32> prk, enc, mac;
  if (auto ok = hkdf_extract(kZeroSalt, key.raw(), prk.span()); !ok) return std::unexpected(ok.error());
  // The info strings keep the two halves distinct although both come from one PRK. They are three
  // bytes long, without the terminating zero, and swapping them would make existing wrapped keys
  // unreadable.
  if (auto ok = hkdf_expand(prk.span(), as_bytes("enc"), enc.span()); !ok) return std::unexpected(ok.error());
  if (auto ok = hkdf_expand(prk.span(), as_bytes("mac"), mac.span()); !ok) return std::unexpected(ok.error());
  return SymmetricKey::from_halves(enc.span(), mac.span());
}

std::expected<std::string, CryptoError> wrap_user_key(const SymmetricKey& user_key, const MasterKey& master_key,
                                                      RandomSource& rng) {
  auto stretched = stretch_master_key(master_key);
  if (!stretched) return std::unexpected(stretched.error());
  return wrap_key_raw(user_key, *stretched, rng);
}

namespace {

std::expected<SecureBuffer, CryptoError> open_user_key(const EncString& value, const MasterKey& master_key) {
  // Type 0 is opened with the raw master key, without stretching.
  if (const auto* v0 = value.as_type0()) return aes_cbc_decrypt(master_key.raw(), v0->iv, v0->data);
  // Refused before any derivation is spent on it. After this line the value can only be type 2,
  // the form open_type2 is given.
  if (value.as_type4()) return std::unexpected(CryptoError::unsupported_type(4));
  auto stretched = stretch_master_key(master_key);
  if (!stretched) return std::unexpected(stretched.error());
  return open_type2(value, *stretched);
}

}  // namespace

std::expected<SymmetricKey, CryptoError> unwrap_user_key(std::string_view wrapped, const MasterKey& master_key) {
  auto value = EncString::parse(wrapped);
  if (!value) return std::unexpected(value.error());
  auto plain = open_user_key(*value, master_key);
  if (!plain) return std::unexpected(plain.error());
  return SymmetricKey::from_bytes(plain->span());
}

}  // namespace tessary::crypto
