#pragma once
// Confirming a member of an organization: the administrator compares the
// fingerprint of the member's public key with the person, and the
// organization key is wrapped for that key only when the fingerprint given
// back is the one of the key the server hands out at that moment.

#include <string>
#include <string_view>

#include "app/commands/account/account_guard.h"
#include "app/commands/dispatcher.h"
#include "app/error.h"

namespace tessary::app::commands {

// The member's public key text at "/data/publicKey" of the server's answer.
// NO_PUBLIC_KEY when the member has none yet (the server's code, or no
// string in the answer); other refusals through the administration texts.
[[nodiscard]] AppResult<std::string> fetch_member_public_key(const AccountContext& ctx,
                                                             std::string_view organization_id,
                                                             std::string_view organization_user_id);

// Arguments `organizationId`, `organizationUserId`, `userId`; answers the
// fingerprint phrase of the member's key.
CommandAnswer admin_member_fingerprint(AppState* state, CommandArgs& args);
// The same plus `fingerprint`; answers null once the server took the
// wrapped organization key.
CommandAnswer admin_confirm_member(AppState* state, CommandArgs& args);

}  // namespace tessary::app::commands
