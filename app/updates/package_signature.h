#pragma once
// The one check that an update package is the program's own: its minisign
// signature against the update key. The program runs it on the downloaded
// bytes before asking for the administrator; the root helper runs it again
// on its own copy before anything is installed.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tessary::app {

// `public_key_base64`: Base64 of the minisign public key file. The reason in
// Portuguese, lower case, when the key cannot be read or the signature does
// not hold over `package`.
[[nodiscard]] std::expected<void, std::string> verify_update_package(std::string_view public_key_base64,
                                                                     std::span<const std::uint8_t> package,
                                                                     std::string_view signature_text);

}  // namespace tessary::app
