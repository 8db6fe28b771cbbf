#pragma once
// Two-step verification of the Tessary account: the methods the server
// reports, turning one off, and enrolling an authenticator app through a
// QR code of its otpauth:// address. The server keeps every state.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands/dispatcher.h"
#include "app/error.h"
#include "crypto/secret_text.h"

namespace tessary::app::commands {

struct TwoFactorProviderStatus {
  std::int64_t provider = -1;  // -1 when the server gave no usable number
  bool enabled = false;
  bool operator==(const TwoFactorProviderStatus&) const = default;
};
// Every element of the answer's "Data", in the server's order.
[[nodiscard]] std::vector<TwoFactorProviderStatus> parse_two_factor_status(const nlohmann::json& answer);

// Letters, digits and "-._~:@" as they are, every other byte as %XX.
[[nodiscard]] std::string percent_encode_otpauth(std::string_view text);
// The provisioning address an authenticator app reads for `email` and `key`;
// it holds the key, so it is a wiping text.
[[nodiscard]] crypto::SecretText otpauth_uri(std::string_view email, std::string_view key);

// A QR symbol at error-correction level M: `size` modules per side, row by row.
struct QrMatrix {
  int size = 0;
  std::vector<bool> dark;
};
// "INTERNAL" with a sentence naming the cause when the encoder refuses (an
// address too long for the largest symbol); the encoder's text is logged.
[[nodiscard]] AppResult<QrMatrix> encode_qr(std::string_view text);
// The symbol drawn with a 4-module quiet zone, at least 200 pixels square.
[[nodiscard]] std::string qr_svg(const QrMatrix& matrix);

// Commands.
CommandAnswer account_2fa_status(AppState* state, CommandArgs& args);
CommandAnswer account_2fa_disable(AppState* state, CommandArgs& args);
CommandAnswer account_2fa_authenticator_start(AppState* state, CommandArgs& args);
CommandAnswer account_2fa_authenticator_enable(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
