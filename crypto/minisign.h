#pragma once
// Signatures in the minisign format, as the release feed ships them with
// each package: a public key of an 8-byte key id and an Ed25519 key, and a
// signature text of four lines (untrusted comment; Base64 of the algorithm,
// the key id and the 64-byte signature; the trusted comment; Base64 of the
// Ed25519 signature over the signature bytes followed by the trusted
// comment). "Ed" signs the file itself, "ED" its BLAKE2b-512 digest.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tessary::crypto {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Reads a public key: the key file's text (a comment line, then the
// Base64 line) or the Base64 line alone. The reason in Portuguese when it
// is not one.
[[nodiscard]] std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text);

// Checks `signature_text` over `data` with `key`: the key id must be the
// key's, the signature must hold over the data and the global signature over
// the trusted comment. Nothing but success means the data may be trusted.
[[nodiscard]] std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                                               std::span<const std::uint8_t> data,
                                                               std::string_view signature_text);

}  // namespace tessary::crypto
