#pragma once
// Copies to the clipboard (a field of a stored item, or a text the interface
// holds) and the live TOTP codes of items. The secrets never travel to the
// interface: only the copy, or the code, leaves the native side.

#include <cstdint>
#include <optional>
#include <string>

#include "app/commands/dispatcher.h"
#include "app/state/app_state.h"
#include "store/clock.h"
#include "store/models/cipher_data.h"
#include "vault/totp.h"

namespace tessary::app::commands {

// The seed an opened item contributes: an authenticator (type 5) its
// Authenticator's Totp with the part's settings as defaults, any other item
// its Login's Totp. Nothing when there is none or it does not parse.
[[nodiscard]] std::optional<vault::TotpParams> item_totp_params(const store::OpenedCipherData& data);

// Whole seconds since the epoch by `clock`, 0 before it.
[[nodiscard]] std::uint64_t unix_seconds(const store::Clock& clock);

// The code of `params` now; nothing in, nothing out.
[[nodiscard]] std::optional<std::string> current_totp_code(const std::optional<vault::TotpParams>& params,
                                                           const store::Clock& clock);

// text -> null.
CommandAnswer copy_text(AppState* state, CommandArgs& args);
// id, field -> null. Field names: username, password, totp, uri, notes,
// email, phone, cardholderName, cardNumber, cardCode, field:N, history:N.
CommandAnswer copy_field(AppState* state, CommandArgs& args);
// ids -> {"<id>": {"code","remaining","period"}} for the first 500 ids that
// yield a code.
CommandAnswer totp_codes(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
