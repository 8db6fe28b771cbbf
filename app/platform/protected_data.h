#pragma once
// Data sealed for the current user on this computer: the Linux form of the
// per-user data protection. AES-256-GCM under a per-user 32-byte key (kept
// in the desktop's Secret Service when one answers, else in an owner-only
// key file: protect_key.h), with the program's 25-byte label as associated
// data and the machine id mixed in, so a blob opens only for this user on
// this machine.
//
// Blob (version 1), 29 bytes plus the data's length:
//   byte 0       version, 0x01
//   bytes 1-12   random nonce
//   then         ciphertext, as long as the data
//   last 16      GCM tag
// The GCM key is HKDF-SHA256(salt = kAppEntropyLabel, ikm = the user's key,
// info = the machine id as read from /etc/machine-id), 32 bytes; the
// associated data is kAppEntropyLabel followed by the version byte.
//
// Thread safe: the user's key is loaded once per process, under a mutex.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/random.h"
#include "crypto/secure_buffer.h"

namespace tessary::app::platform {

// Fixed for good: every blob ever written depends on it.
inline constexpr std::string_view kAppEntropyLabel = "Tessary-Desktop-Protect-1";
static_assert(kAppEntropyLabel.size() == 25);

// Errors read "proteção dos dados do usuário falhou ao cifrar: {}" /
// "proteção dos dados do usuário falhou ao decifrar: {}", with a Portuguese
// description of the cause.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> protect_for_user(
    std::span<const std::uint8_t> data);
[[nodiscard]] std::expected<crypto::SecureBuffer, std::string> unprotect_for_user(std::span<const std::uint8_t> blob);

// The 32-byte key of the site-icon cache in FOLDER/chave.bin, made anew
// (and the folder's ".txt" entries deleted) when missing or unusable;
// nothing when it can be neither read nor stored.
[[nodiscard]] std::optional<crypto::SecureBuffer> load_local_key_file(const std::filesystem::path& folder);

// The blob format under explicit inputs; the two helpers above pass the
// user's key, this machine's id and kAppEntropyLabel. Errors are the bare
// Portuguese causes, without the "proteção dos dados do usuário" prefix.
struct SealInputs {
  std::span<const std::uint8_t, 32> user_key;
  std::string_view machine_id;
  std::string_view label;
};
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> seal_blob(
    const SealInputs& inputs, std::span<const std::uint8_t> data,
    crypto::RandomSource& random = crypto::system_random());
[[nodiscard]] std::expected<crypto::SecureBuffer, std::string> open_blob(const SealInputs& inputs,
                                                                         std::span<const std::uint8_t> blob);

}  // namespace tessary::app::platform
