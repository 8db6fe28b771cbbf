#include "vault/ids.h"

#include <array>
#include <cstdint>

namespace tessary::vault {

std::expected<std::string, VaultError> new_uuid_v4(crypto::RandomSource& random) {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = random.fill(bytes); !filled) return std::unexpected(VaultError::crypto(filled.error()));
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace tessary::vault
