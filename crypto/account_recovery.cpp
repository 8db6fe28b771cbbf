/*
 * Turns random bytes into recovery text that a person can write down, and derives keys from that
 * text. The local code runs both ways: base32_into and grouped build the text, and
 * decode_recovery_code reads it back so that recovery_code_key can pass the bytes to HKDF. The
 * account key is used as a password instead: its normalised symbols give a master key, from which
 * come a hash and a wrapped user key. No state is kept between calls, and the first step that
 * fails ends the operation with its error.
 */
#include "crypto/account_recovery.h"

#include <unicode/utf8.h>

#include "crypto/kdf_config.h"
#include "crypto/kdf_primitives.h"
#include "crypto/labels.h"
#include "crypto/master_key.h"
#include "crypto/symmetric.h"
#include "crypto/unicode.h"

namespace tessary::crypto {

namespace {

constexpr char kCrockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr char kRfc4648Base32[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::size_t kCodeSymbols = 32;
constexpr std::size_t kAccountKeyBytes = 16;

// Value of a Crockford symbol after case folding and the I/L/O aliases, or -1.
int crockford_value(UChar32 c) {
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  // The aliases come before the search because kCrockford holds none of I, L and O. U is missing
  // as well but has no alias, so it falls through to -1.
  if (c == 'I' || c == 'L') return 1;
  if (c == 'O') return 0;
  // Stops at 32 so that the array's terminating NUL never matches; U+0000 therefore gives -1, not
  // 32.
  for (int i = 0; i < 32; ++i) {
    if (kCrockford[i] == c) return i;
  }
  return -1;
}

// Base32 of `bytes` (5 bits a symbol, most significant first, no padding).
template <class Out>
void base32_into(std::span<const std::uint8_t> bytes, const char* alphabet, Out& out) {
  std::uint32_t acc = 0;
  int bits = 0;
  for (auto b : bytes) {
    acc = (acc << 8) | b;
    bits += 8;
    // Fewer than five bits are left over from earlier bytes, so one byte yields one or two
    // symbols. A first byte 0xFF gives 255 >> 3 = 31 and leaves three bits for the next symbol.
    while (bits >= 5) {
      bits -= 5;
      out.push_back(static_cast<std::uint8_t>(alphabet[(acc >> bits) & 31]));
    }
    acc &= (1u << bits) - 1;
  }
  // Left-aligns the leftover bits with zeros below them. Sixteen bytes are 128 bits: 25 symbols
  // and 3 bits, shifted left by 2 into a 26th. Twenty bytes fill 32 symbols exactly and skip this.
  if (bits > 0) out.push_back(static_cast<std::uint8_t>(alphabet[(acc << (5 - bits)) & 31]));
}

// Joins `symbols` into groups of four with "-".
SecureBuffer grouped(const SecureBuffer& symbols) {
  SecureBuffer out;
  out.reserve(symbols.size() + symbols.size() / 4);
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (i > 0 && i % 4 == 0) out.push_back('-');
    out.push_back(symbols[i]);
  }
  return out;
}

// Checks the inputs; answers their PBKDF2 configuration or the refusal.
std::expected<KdfConfig, AccountRecoveryError> checked_kdf(const AccountRecoveryInputs& in) {
  if (!in.sync_enabled) return std::unexpected(RecoveryRefusal::NotAccountVault);
  if (in.kdf_type != 0) return std::unexpected(RecoveryRefusal::NotPbkdf2);
  if (in.kdf_iterations == 0) return std::unexpected(CryptoError::invalid_kdf("iterações = 0"));
  // Must precede the cast to uint64_t below, which would turn -1 into a huge count.
  if (in.kdf_iterations < 0) {
    return std::unexpected(
        CryptoError::invalid_kdf("KdfIterations fora da faixa: " + std::to_string(in.kdf_iterations)));
  }
  auto kdf = KdfConfig::from_params(0, static_cast<std::uint64_t>(in.kdf_iterations), {}, {});
  if (!kdf) return std::unexpected(kdf.error());
  return *kdf;
}

}  // namespace

std::expected<SecureBuffer, CryptoError> decode_recovery_code(std::string_view code) {
  SecureBuffer out;
  out.reserve(kRecoveryCodeBytes + 1);
  std::uint32_t acc = 0;
  int bits = 0;
  std::size_t symbols = 0;
  const auto* s = reinterpret_cast<const std::uint8_t*>(code.data());
  const auto len = static_cast<std::int32_t>(code.size());
  for (std::int32_t i = 0; i < len;) {
    UChar32 c = 0;
    // U8_NEXT moves i past the whole sequence and sets c negative for ill-formed UTF-8, which is
    // refused below.
    U8_NEXT(s, i, len, c);
    if (c == '-' || (c >= 0 && is_white_space(static_cast<char32_t>(c)))) continue;
    const int value = c < 0 ? -1 : crockford_value(c);
    // Counting inside the loop refuses a 33rd symbol at once, so the output cannot grow past 20
    // bytes.
    if (value < 0 || ++symbols > kCodeSymbols) return std::unexpected(CryptoError::invalid_recovery_code());
    acc = (acc << 5) | static_cast<std::uint32_t>(value);
    bits += 5;
    // At most 7 bits are waiting before the 5 new ones, so a symbol completes at most one byte.
    // "ZZ" gives 31 and 31: ten bits, of which 0xFF is written and two stay.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      acc &= (1u << bits) - 1;
    }
  }
  // Catches codes that are too short, including empty text or text of separators only.
  if (symbols != kCodeSymbols || out.size() != kRecoveryCodeBytes) {
    return std::unexpected(CryptoError::invalid_recovery_code());
  }
  return out;
}

SecureBuffer encode_recovery_code(std::span<const std::uint8_t, kRecoveryCodeBytes> bytes) {
  SecureBuffer symbols;
  symbols.reserve(kCodeSymbols);
  base32_into(bytes, kCrockford, symbols);
  return grouped(symbols);
}

std::expected<SecureBuffer, CryptoError> generate_recovery_code(RandomSource& rng) {
  SecureArray<kRecoveryCodeBytes> bytes;
  if (auto ok = rng.fill(bytes.span()); !ok) return std::unexpected(ok.error());
  return encode_recovery_code(bytes.span());
}

std::expected<SymmetricKey, CryptoError> recovery_code_key(std::string_view code) {
  // The key comes from the decoded bytes, not the text, so spellings that differ in case,
  // separators or aliases give the same key.
  auto bytes = decode_recovery_code(code);
  if (!bytes) return std::unexpected(bytes.error());
  SecureArray<SymmetricKey::kSize> okm;
  const Bytes label = as_bytes(labels::kRecoveryCode);
  if (auto ok = hkdf_sha256(label, bytes->span(), label, okm.span()); !ok) return std::unexpected(ok.error());
  return SymmetricKey::from_bytes(okm.span());
}

SecureBuffer normalize_account_recovery_key(std::string_view key) {
  SecureBuffer out;
  out.reserve(key.size());
  // Drops unknown characters without an error, 0, 1, 8 and 9 among them, and does not check the
  // length, so the result may be short or empty.
  for (char c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7')) out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

std::expected<AccountRecoveryKey, AccountRecoveryError> generate_account_recovery_key(
    const AccountRecoveryInputs& inputs, RandomSource& rng) {
  const auto kdf = checked_kdf(inputs);
  if (!kdf) return std::unexpected(kdf.error());
  SecureArray<kAccountKeyBytes> raw;
  if (auto ok = rng.fill(raw.span()); !ok) return std::unexpected(ok.error());
  SecureBuffer symbols;
  symbols.reserve(26);
  base32_into(raw.span(), kRfc4648Base32, symbols);
  // The symbols now carry the secret, so the raw bytes are wiped before the slow derivation, not
  // after it.
  raw.wipe();
  SecureBuffer display = grouped(symbols);
  // Normalising the display text itself ties the derived values to what the user will type back,
  // with or without the dashes.
  const SecureBuffer normalized = normalize_account_recovery_key(display.view());
  auto master = derive_master_key(normalized.view(), inputs.email, *kdf);
  if (!master) return std::unexpected(master.error());
  auto hash = hash_master_password(*master, normalized.view());
  if (!hash) return std::unexpected(hash.error());
  auto wrapped = wrap_user_key(inputs.user_key, *master, rng);
  if (!wrapped) return std::unexpected(wrapped.error());
  return AccountRecoveryKey{std::move(display), std::move(*hash), std::move(*wrapped)};
}

}  // namespace tessary::crypto
