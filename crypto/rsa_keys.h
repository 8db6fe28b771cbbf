#pragma once
// RSA key pairs, RSA-OAEP wrapping and public-key fingerprints.
//
// Public keys travel as the padded Base64 of their SubjectPublicKeyInfo DER
// (RFC 5280); private keys as unencrypted PKCS#8 DER (RFC 5958), which the
// caller seals before storing. Wrapping is RSAES-OAEP (RFC 8017 §7.1) with
// SHA-1, MGF1-SHA-1 and an empty label. Keys from outside must be
// rsaEncryption keys of 2048 to 4096 bits with a sane public exponent.
// Key generation and OAEP seeds draw from OpenSSL's generator, which is
// seeded by the operating system.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/crypto_error.h"
#include "crypto/secure_buffer.h"

namespace tessary::crypto {

struct RsaKeyPair {
  std::string public_key;    // Base64 SPKI DER, 392 characters for 2048 bits
  SecureBuffer private_key;  // PKCS#8 DER; the caller seals it
};

// A fresh 2048-bit key pair with exponent 65537 and two primes.
// Fails with Rsa (library's description).
[[nodiscard]] std::expected<RsaKeyPair, CryptoError> generate_rsa_key_pair();

// The SPKI DER of a public key text, re-encoded from the parsed key.
// Unicode White_Space around the text is ignored. Errors: InvalidBase64;
// Rsa "ASN.1 error: ...", "unknown/unsupported algorithm OID: <dotted>",
// "AlgorithmIdentifier parameters missing", "SPKI cryptographic key data
// malformed" (bad parameters, bad key data, failed key checks, modulus
// below 2048 bits).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, CryptoError> public_key_der_from_b64(std::string_view text);

// The SPKI DER of a PKCS#8 private key's public part. Errors: Rsa
// "PKCS#8 ASN.1 error: ...", "public key error: <SPKI text>",
// "PKCS#8 cryptographic key data malformed" (not two primes, invalid key).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, CryptoError> public_key_der_from_private_der(
    std::span<const std::uint8_t> private_der);

// Type-4 EncString text of `bytes` sealed to the public key text: "4." and
// the Base64 of exactly k bytes (k = modulus length). Messages longer than
// k - 42 bytes fail with Rsa "message too long". Errors of the key as in
// public_key_der_from_b64.
[[nodiscard]] std::expected<std::string, CryptoError> rsa_encrypt_to_enc_string(std::string_view public_key_b64,
                                                                                std::span<const std::uint8_t> bytes);

// RSA-OAEP (SHA-1) decryption of `ciphertext` with a PKCS#8 private key.
// Errors of the key as in public_key_der_from_private_der; every failure of
// the decryption itself (wrong length, value not below the modulus, padding,
// key failing the public-key checks) gives DecryptionFailed.
[[nodiscard]] std::expected<SecureBuffer, CryptoError> rsa_decrypt(std::span<const std::uint8_t> private_der,
                                                                   std::span<const std::uint8_t> ciphertext);

// The fingerprint phrase: SHA-256 over labels::kFingerprint, 0x00, the user
// id trimmed and lower-cased (full mapping), 0x00, the DER as given; written
// as 16 groups of 4 lower-case hex digits joined by spaces (79 characters).
// An empty user id fails with Rsa "id do usuário obrigatório na impressão
// digital".
[[nodiscard]] std::expected<std::string, CryptoError> key_fingerprint(std::span<const std::uint8_t> spki_der,
                                                                      std::string_view user_id);

// The phrase of a public key text: the key is decoded and checked first
// (errors as public_key_der_from_b64), then hashed exactly as decoded.
[[nodiscard]] std::expected<std::string, CryptoError> fingerprint_from_public_key_b64(std::string_view public_key_b64,
                                                                                      std::string_view user_id);

// Keeps the ASCII hex digits of a typed phrase, A-F lower-cased; drops
// everything else. Two phrases match when their normalised forms are equal.
std::string normalize_fingerprint_text(std::string_view text);

// True for a type-2 text whose IV and MAC are all zero bytes: the legacy
// form of a private key stored unencrypted in its data part.
bool is_zero_iv_mac_enc_string(std::string_view text);

}  // namespace tessary::crypto
