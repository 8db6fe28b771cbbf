#pragma once
// Data sealed for the current user on this computer: the Linux form of the
// per-user data protection. AES-256-GCM under a per-user 32-byte key (kept
// in the desktop's Secret Service when one answers, else in an owner-only
// key file), with the program's 25-byte label as associated data and the
// machine id mixed in, so a blob opens only for this user on this machine.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "crypto/secure_buffer.h"

namespace tessary::app::platform {

// Errors read "DPAPI protect falhou: {}" / "DPAPI unprotect falhou: {}".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> protect_for_user(
    std::span<const std::uint8_t> data);
[[nodiscard]] std::expected<crypto::SecureBuffer, std::string> unprotect_for_user(std::span<const std::uint8_t> blob);

// The 32-byte key of the site-icon cache in FOLDER/chave.bin, made anew
// (and the folder's ".txt" entries deleted) when missing or unusable;
// nothing when it can be neither read nor stored.
[[nodiscard]] std::optional<crypto::SecureBuffer> load_local_key_file(const std::filesystem::path& folder);

}  // namespace tessary::app::platform
